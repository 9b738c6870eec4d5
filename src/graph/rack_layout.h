// The rack's grid view of a graph: every operator one row above the operators it modulates,
// the modulators of one operator side by side above it, the idle ones set aside.
#pragma once

#include <cstddef>

#include "graph/graph.h"
#include "rt/fixed_list.h"

namespace tessaphon {

// One grid column.
struct RackCol {
    FixedList<Op, kOpCount> ops;  // its operators from the bottom upward
    Op root = 0;                  // where the first-target chain of its lowest operator ends (normally a carrier)
    Op top = 0;                   // its highest operator: a drop in this column wires to it
};

struct RackCell {
    Op op = 0;
    int depth = 0;            // 0 for a carrier, else 1 + the deepest target
    std::size_t column = 0;
    std::size_t row = 0;      // counted from the bottom: one above the highest operator it modulates
};

struct RackLayout {
    FixedList<RackCol, kOpCount> cols;
    FixedList<Op, kOpCount> loose;  // inactive operators, ascending
    FixedList<RackCell, kOpCount> cells;
    std::size_t shown_cols = 4;     // 4..6, one spare slot for the idle operators
    std::size_t shown_rows = 4;     // 4..6

    const RackCell* cell_of(int op) const noexcept;
};

RackLayout rack_layout(const Graph& graph);

}  // namespace tessaphon
