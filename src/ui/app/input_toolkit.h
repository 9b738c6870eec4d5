// One frame's share of the input queue handed to the toolkit's io, without the window system:
// where the pointer was at the events, the buttons as the events left them, the page's wheel
// steps, and double-clicks judged by the presses' own stamps. Window thread.
#pragma once

#include <optional>

#include <imgui.h>

#include "ui/app/input_events.h"

namespace tessaphon::ui {

class ToolkitFeed {
public:
    // Between the platform backend's NewFrame and ImGui::NewFrame. `more_pending`: events still
    // wait in the queue, so the pointer stays where the events handed over left it rather than
    // where the device is now.
    void before_new_frame(ImGuiIO& io, const FrameBatch& input, bool more_pending);
    // Right after ImGui::NewFrame.
    static void after_new_frame(ImGuiIO& io, const FrameBatch& input);

private:
    std::optional<ImVec2> pointer_;  // where the newest pointer event handed over happened
};

}  // namespace tessaphon::ui
