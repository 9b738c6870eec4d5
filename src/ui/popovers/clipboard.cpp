// GLFW clipboard with failure detection: GLFW reports problems only through its error
// state, so the error is cleared first and checked after, and the text is read back.
#include "ui/popovers/clipboard.h"

#include <GLFW/glfw3.h>

#include <cstring>
#include <string>

namespace tessaphon::ui {

bool set_clipboard_text(std::string_view text) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (window == nullptr) return false;
    glfwGetError(nullptr);
    const std::string copy(text);
    glfwSetClipboardString(window, copy.c_str());
    if (glfwGetError(nullptr) != GLFW_NO_ERROR) return false;
    const char* back = glfwGetClipboardString(window);
    return back != nullptr && copy == back;
}

}  // namespace tessaphon::ui
