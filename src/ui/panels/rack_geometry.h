// Where the rack and the routing matrix put things, in points relative to their area,
// and which graph edit each gesture makes. Pure, so the drawing code stays thin.
#pragma once

#include <array>
#include <optional>

#include "graph/graph.h"
#include "graph/rack_layout.h"

namespace tessaphon::ui {

struct Pt {
    float x = 0.f, y = 0.f;
};

inline constexpr float kRackCell = 42.f;   // board cell, points
inline constexpr float kRackNode = 34.f;   // node square, points
inline constexpr float kRackOutGap = 10.f; // grid to OUTPUT bar
inline constexpr float kRackOutHeight = 24.f;

// Centre of the node in column `col`, row `row` (rows counted from the bottom) of a board
// whose grid has `rows` rows and starts at (0, 0).
Pt rack_node_centre(std::size_t col, std::size_t row, std::size_t rows) noexcept;

// A wire from the modulator's node to the target's: it leaves half a node + 1 point out and
// stops half a node + 3 points short; none when it would be under 1 point long.
struct Wire {
    Pt start, tip;
    std::array<Pt, 3> head;  // filled arrow head, tip first, 8 long and 8 wide
};
std::optional<Wire> rack_wire(Pt from, Pt to, float node = kRackNode) noexcept;

// A feedback loop from its last operator's centre to its first: a quadratic curve bowed to
// the left (21 points), or for a single operator a circle beside the node (25 points).
struct FeedbackShape {
    bool circle = false;
    std::array<Pt, 25> points{};
    std::size_t count = 0;
    Pt badge;  // centre of the depth badge
};
// A loop of one operator is a small circle beside it. A longer loop is a return line from its
// last operator back to its first that keeps to the gaps between nodes: up or down the right
// side (operators in different rows) or over the top (the same row), `lane` (the loop's index)
// setting it a little further out so loops do not share a line. The badge sits on the line.
FeedbackShape rack_feedback_shape(Pt from, Pt to, float node = kRackNode, std::size_t lane = 0) noexcept;

// What a released wire drag does: dragging A onto B that A already reaches turns that chain
// into a feedback loop; anything else is `route`.
Graph rack_drop_edit(const Graph& graph, int dragged, int target);

// The routing matrix: rows are modulators 1..6, columns targets 1..6 and OUT (index 6).
inline constexpr std::size_t kMatrixOut = 6;
inline constexpr float kMatrixWidth = 258.f, kMatrixHeight = 222.f;
Pt matrix_cell_min(std::size_t row, std::size_t col) noexcept;  // 30 x 30 points
Graph matrix_click_edit(const Graph& graph, std::size_t row, std::size_t col);
// The cell shaded as a feedback loop: row = its last operator, column = its first.
bool matrix_loop_cell(const Graph& graph, std::size_t row, std::size_t col) noexcept;

}  // namespace tessaphon::ui
