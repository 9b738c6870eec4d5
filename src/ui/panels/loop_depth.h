// A feedback loop's depth badge as a control, in the rack and under the matrix: drag it up or
// down or turn the wheel over it; the edit goes through the patch document like any other.
#pragma once

#include <cstddef>

#include <imgui.h>

namespace tessaphon::ui {

struct Frame;

// Registers the badge's rectangle (pixels) as the control of loop `loop` (spot "#loop-N", N from
// 1), whose depth is `depth` percent. Dragging moves it 1 % a point (up raises it), a wheel step
// 5 %. Draws nothing: the badge is drawn by its view. Returns whether the pointer is over it.
bool loop_depth_control(Frame& app, std::size_t loop, int depth, ImVec2 min, ImVec2 max);

}  // namespace tessaphon::ui
