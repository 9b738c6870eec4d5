// The system clipboard, through the window's GLFW context.
#pragma once

#include <string_view>

namespace tessaphon::ui {

// Sets the clipboard text and reads it back; false when there is no window, the
// windowing system reports an error, or the text did not arrive.
bool set_clipboard_text(std::string_view text);

}  // namespace tessaphon::ui
