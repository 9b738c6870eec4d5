// What the patch manager and describe popovers keep between frames.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "state/library_store.h"

namespace tessaphon::ui {

// Puts text on the system clipboard; false when the clipboard cannot be reached or
// refuses the text.
using ClipboardWriter = std::function<bool(std::string_view)>;

struct PopState {
    // The patch manager's own fields: its name field and the EXPORT / IMPORT text box.
    std::string name_edit;
    bool export_open = false;
    std::string export_text;

    // The library's file work, off the window thread; null only before the first load.
    std::unique_ptr<LibraryStore> library;
    // Trouble with the library file the user has not acknowledged yet: the manager's text and
    // the short form the status line shows meanwhile. Empty when there is none.
    std::string notice;
    std::string notice_line;

    // A DEL awaiting its SURE? until the frame time reaches the deadline (seconds).
    bool delete_pending = false;
    std::size_t delete_index = 0;
    double delete_deadline = 0.0;
    // A SAVE over an existing name awaiting its SURE?, for that name, until the deadline.
    std::optional<std::string> save_confirm;
    double save_deadline = 0.0;

    std::string status;         // caption at the bottom of the patch manager
    bool last_write_ok = true;  // result of the last write of the library file
    int last_popover = 0;       // the popover shown in the previous frame

    // Bottom edge of the header this frame (pixels): the popovers hang below it, and
    // clicks above it never close them.
    float header_bottom = 0.f;

    // COPY CODE's clipboard; the window's own unless a test puts another here.
    ClipboardWriter clipboard;
};

}  // namespace tessaphon::ui
