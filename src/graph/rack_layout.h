// The rack's column view of a graph: operators stacked on the carrier they feed, like
// pieces in a connect-four board, with the idle ones set aside.
#pragma once

#include <cstddef>

#include "graph/graph.h"
#include "rt/fixed_list.h"

namespace tessaphon {

struct RackCol {
    FixedList<Op, kOpCount> ops;  // from the bottom (normally the carrier) upward
    Op root = 0;                  // the operator the column is built on
    Op top = 0;                   // the deepest operator of the column
};

struct RackCell {
    Op op = 0;
    int depth = 0;            // 0 for a carrier, else 1 + the deepest target
    std::size_t column = 0;
    std::size_t row = 0;      // counted from the bottom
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
