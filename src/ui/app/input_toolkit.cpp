// The frame's input batch written into the toolkit's io.
#include "ui/app/input_toolkit.h"

namespace tessaphon::ui {

void ToolkitFeed::before_new_frame(ImGuiIO& io, const FrameBatch& input, bool more_pending) {
    // Where the events handed over happened, not where the pointer is now (later motion still waits).
    if (input.pointer) pointer_ = ImVec2(static_cast<float>((*input.pointer)[0]), static_cast<float>((*input.pointer)[1]));
    if (pointer_ && (input.pointer || more_pending)) io.MousePos = *pointer_;
    // The buttons as this frame's events left them. The live state would already include later
    // events still queued: a drag released before the frame that shows its motion would never be
    // held, and the release of a quick click followed by another would be skipped, merging two
    // clicks into one.
    for (std::size_t b = 0; b < input.down.size(); ++b) io.MouseDown[b] = input.down[b];
    // Only a gesture that began over the page scrolls it; the toolkit scrolls what is under the pointer.
    io.MouseWheel += static_cast<float>(input.page_dy);
    io.MouseWheelH += static_cast<float>(input.page_dx);
}

void ToolkitFeed::after_new_frame(ImGuiIO& io, const FrameBatch& input) {
    // Double-clicks are judged by when the two presses happened, not by the frames' times.
    for (std::size_t b = 0; b < input.double_click.size(); ++b) {
        if (!io.MouseClicked[b]) continue;
        io.MouseDoubleClicked[b] = input.double_click[b];
        io.MouseClickedCount[b] = input.double_click[b] ? 2 : 1;
        io.MouseClickedLastCount[b] = io.MouseClickedCount[b];
    }
}

}  // namespace tessaphon::ui
