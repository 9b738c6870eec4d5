// The window's input queue: GLFW callbacks stamp every pointer, wheel and key event when it is
// delivered; each frame replays its share (see input_events.h) to the toolkit and the widgets.
#pragma once

#include <vector>

#include "ui/app/input_events.h"
#include "ui/widgets/interact.h"

struct GLFWwindow;

namespace tessaphon::ui {

// Installs the recording callbacks (the toolkit's own are not installed; it gets the replay).
void install_input_callbacks(GLFWwindow* window);

// True when events wait in the queue (the frame loop then does not sleep).
bool input_pending() noexcept;
// Stamp of the newest event delivered, on the window clock (-1 before any).
double last_input_time() noexcept;

// Hands this frame's share of the queue to the toolkit; `keys` receives the key events handed over.
FrameBatch trickle_input(GLFWwindow* window, std::vector<KeyEvent>& keys);

// Around ImGui::NewFrame: the pointer where the events happened, double-clicks by their stamps,
// and the frame's keys and wheel for the widgets.
void before_new_frame(const FrameBatch& input);
void after_new_frame(const FrameBatch& input, const std::vector<KeyEvent>& keys);

}  // namespace tessaphon::ui
