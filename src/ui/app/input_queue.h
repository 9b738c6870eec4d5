// The window's input queue. Dear ImGui 1.86 reads key and button state once per frame, so a
// press and a release between two frames (a quick tap, a fast double-click on a slow machine)
// would be lost. GLFW callbacks queue the events instead; each frame takes them in order until
// a key or button would change a second time and leaves the rest for the next frame.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <imgui.h>

#include "ui/app/app.h"

struct GLFWwindow;

namespace tessaphon::ui {

// What the replay decided for one frame beyond the toolkit's own handling.
struct FrameInput {
    std::optional<ImVec2> pointer;       // where this frame's button events happened (pixels)
    std::array<bool, 5> double_click{};  // judged by when the clicks happened, not by frame times
};

// Installs the recording callbacks (the toolkit's own are not installed; it gets the replay).
void install_input_callbacks(GLFWwindow* window);

// Hands this frame's share of the queue to the toolkit; `keys` receives the key events handed over.
FrameInput trickle_input(GLFWwindow* window, std::vector<KeyEvent>& keys);

// Around ImGui::NewFrame: the pointer where the clicks were made, and double-clicks by event time.
void before_new_frame(const FrameInput& input);
void after_new_frame(const FrameInput& input);

}  // namespace tessaphon::ui
