// Rack and matrix geometry and gesture edits.
#include "ui/panels/rack_geometry.h"

#include <algorithm>
#include <cmath>

#include "graph/graph_edit.h"

namespace tessaphon::ui {

// Rows count upwards while y grows downwards, so the row is flipped. In a board of 3 rows, column
// 1 of row 0 has its centre at x = 63, y = 105.
Pt rack_node_centre(std::size_t col, std::size_t row, std::size_t rows) noexcept {
    const float r = static_cast<float>(rows) - 1.f - static_cast<float>(row);
    return Pt{static_cast<float>(col) * kRackCell + kRackCell / 2.f, r * kRackCell + kRackCell / 2.f};
}

// For nodes of 34 points in neighbouring cells, 42 apart, the lead is 18 and the trail 20, which
// leaves a wire of 4 points.
std::optional<Wire> rack_wire(Pt from, Pt to, float node) noexcept {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    // Guards the division below; written as a negation, it also turns away a length that is not a
    // number.
    if (!(length >= 1.f)) return std::nullopt;
    const float ux = dx / length, uy = dy / length;
    const float lead = node / 2.f + 1.f, trail = node / 2.f + 3.f;
    if (length - lead - trail < 1.f) return std::nullopt;
    Wire w;
    w.start = Pt{from.x + ux * lead, from.y + uy * lead};
    w.tip = Pt{to.x - ux * trail, to.y - uy * trail};
    const Pt base{w.tip.x - ux * 8.f, w.tip.y - uy * 8.f};
    w.head = {w.tip, Pt{base.x - uy * 4.f, base.y + ux * 4.f}, Pt{base.x + uy * 4.f, base.y - ux * 4.f}};
    return w;
}

FeedbackShape rack_feedback_shape(Pt from, Pt to, float node, std::size_t lane) noexcept {
    FeedbackShape shape;
    constexpr float kPi = 3.14159265358979f;
    if (std::hypot(to.x - from.x, to.y - from.y) < 1.f) {
        shape.circle = true;
        const Pt centre{from.x + 0.62f * node, from.y};
        const float radius = 0.34f * node;
        shape.count = 25;
        // The 25 points cover 24 steps, so the last one falls on the first and an open polyline
        // still closes the circle.
        for (std::size_t i = 0; i < shape.count; ++i) {
            const float a = 2.f * kPi * static_cast<float>(i) / 24.f;
            shape.points[i] = Pt{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
        }
        shape.badge = Pt{centre.x + 0.7f * radius + 9.f, from.y};
        return shape;
    }
    // With nodes of 34 points the lanes run 21, 24, 27 and 30 points out; loops from index 3 on
    // share the last distance.
    const float out = node / 2.f + 4.f + 3.f * static_cast<float>(std::min<std::size_t>(lane, 3));
    shape.count = 4;
    if (std::fabs(to.y - from.y) < 1.f) {
        const float y = from.y - out;
        shape.points[0] = Pt{from.x, from.y - node / 2.f};
        shape.points[1] = Pt{from.x, y};
        shape.points[2] = Pt{to.x, y};
        shape.points[3] = Pt{to.x, to.y - node / 2.f - 1.f};
        shape.badge = Pt{(from.x + to.x) / 2.f, y};
        return shape;
    }
    const float x = std::max(from.x, to.x) + out;
    shape.points[0] = Pt{from.x + node / 2.f, from.y};
    shape.points[1] = Pt{x, from.y};
    shape.points[2] = Pt{x, to.y};
    shape.points[3] = Pt{to.x + node / 2.f + 1.f, to.y};
    shape.badge = Pt{x, (from.y + to.y) / 2.f};
    return shape;
}

// The chain is copied into an array of kOpCount, so a path may not be longer than that. If no path
// comes back, the drop falls through to route.
Graph rack_drop_edit(const Graph& graph, int dragged, int target) {
    if (graph.reaches(dragged, target)) {
        if (const auto chain = graph.path(dragged, target)) {
            const std::array<int, kOpCount> ops = [&] {
                std::array<int, kOpCount> out{};
                std::copy(chain->begin(), chain->end(), out.begin());
                return out;
            }();
            return add_loop_run(graph, std::span<const int>(ops.data(), chain->size()));
        }
    }
    return route(graph, dragged, target);
}

Pt matrix_cell_min(std::size_t row, std::size_t col) noexcept {
    return Pt{20.f + 34.f * static_cast<float>(col), 18.f + 34.f * static_cast<float>(row)};
}

// Indices count from 0 and operators from 1, so row 1, column 3 routes operator 2 to 4. OUT is
// tested before the column is read as an operator.
Graph matrix_click_edit(const Graph& graph, std::size_t row, std::size_t col) {
    const int op = static_cast<int>(row) + 1;
    if (col == kMatrixOut) return toggle_carrier(graph, op);
    if (col == row) return self_loop(graph, op);
    return route(graph, op, static_cast<int>(col) + 1);
}

bool matrix_loop_cell(const Graph& graph, std::size_t row, std::size_t col) noexcept {
    if (col >= kMatrixOut) return false;
    for (const Loop& loop : graph.loops) {
        // The empty test has to come before back and front. A loop over 2, 3, 4 shades row 3,
        // column 1.
        if (!loop.ops.empty() && loop.ops.back() == row + 1 && loop.ops.front() == col + 1) return true;
    }
    return false;
}

}  // namespace tessaphon::ui
