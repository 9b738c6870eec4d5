// The patch manager's actions and the describe panel's texts: everything the two popovers
// do to the patch and the library, without drawing, so each action runs (and is tested) on its own.
#pragma once

#include <cstddef>
#include <string>

namespace tessaphon::ui {

struct Frame;

inline constexpr double kDeleteConfirmS = 2.2;  // how long SURE? waits for its second press

// Start of every frame: when the open popover changed, drops a pending delete and, for
// the patch manager, refills the name field and the status caption.
void sync_popover(Frame& app);

// SAVE: the whole current sound under the name field's text (or "Patch N").
void save_current_patch(Frame& app);
// A click on an entry: loads it as the current sound.
void load_user_patch(Frame& app, std::size_t index);
// DEL, or SURE? when a confirmation for this row is still running: deletes the entry.
void press_delete(Frame& app, std::size_t index);
// True while the row shows SURE?; an expired confirmation is cleared by expire_delete.
bool delete_confirming(const Frame& app, std::size_t index);
void expire_delete(Frame& app);
// COPY CODE: the current sound as a patch code on the clipboard, or in the text box.
void copy_code(Frame& app);
// EXPORT / IMPORT: shows or hides the text box; opening fills it with the library.
void toggle_export(Frame& app);
// APPLY JSON: imports a pasted patch list, or loads a pasted code.
void apply_json(Frame& app);

// The describe panel's title and introduction for the current patch.
struct DescribeIntro {
    std::string title;
    std::string intro;
};
DescribeIntro describe_intro(const Frame& app);

// Loads the user library at start; the window keeps it in memory from then on.
void load_library(Frame& app);

}  // namespace tessaphon::ui
