// What the algorithm rack and routing matrix keep between frames.
#pragma once

#include <optional>

namespace tessaphon::ui {

enum class RackView { rack, matrix };

struct RackState {
    RackView view = RackView::rack;
    std::optional<int> drag;  // operator a wire is being dragged from
};

}  // namespace tessaphon::ui
