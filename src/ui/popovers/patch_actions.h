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

// SAVE: the whole current sound under the name field's text (or "Patch N" with a number no
// entry uses). Over an existing name the first press asks (the pill reads SURE?) and a second
// one within kDeleteConfirmS replaces it.
void save_current_patch(Frame& app);
// True while SAVE reads SURE? for the name now in the field; an expired one is cleared here.
bool save_confirming(Frame& app);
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

// Starts reading the user library (off the window thread); the window keeps its own copy
// from then on and every change is merged into the file as it is on disk.
void load_library(Frame& app);
// Every frame: takes the news of finished library work (the library as the file holds it,
// statuses, trouble to announce) and keeps an unacknowledged notice on the status line.
void poll_library(Frame& app);
// Blocks until every change is written and its news taken (tests, and leaving the window).
void settle_library(Frame& app);
// GOT IT under a notice about the library file: it leaves the manager and the status line.
void acknowledge_notice(Frame& app);

}  // namespace tessaphon::ui
