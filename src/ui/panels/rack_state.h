// What the algorithm rack and routing matrix keep between frames.
#pragma once

#include <cstddef>
#include <optional>

namespace tessaphon::ui {

enum class RackView { rack, matrix };

// A loop's depth badge being dragged: which loop, its depth and the pointer's height (pixels)
// when the drag began.
struct LoopDrag {
    std::size_t loop = 0;
    int start_depth = 0;
    float start_y = 0.f;
};

struct RackState {
    RackView view = RackView::rack;
    std::optional<int> drag;  // operator a wire is being dragged from
    std::optional<LoopDrag> loop_drag;
};

}  // namespace tessaphon::ui
