/*
 * Each test builds a graph of operators, lays it out as a rack and checks where the operators
 * land. The table compares columns, loose operators and board size with expected values, then
 * checks that the column lists and the cells agree with each other and with the graph's edges. Two
 * further tests check that different wirings give different pictures and that depth is counted in
 * steps from the carrier. Edges run from modulator to target, and rows grow upwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph_edit.h"
#include "graph/rack_layout.h"

namespace tessaphon {
namespace {

using Ops = std::vector<int>;

// Copies any iterable list into a plain vector, so that it can be compared with the expected Ops
// and printed on failure.
template <typename List>
Ops ops_of(const List& list) {
    return Ops(list.begin(), list.end());
}

// ops runs from bottom to top and top is its last entry. root need not be in ops: in the fan, the
// column holding only operator 2 has root 1, which stands in the neighbouring column.
struct ColumnWant {
    Ops ops;
    int root;
    int top;
};

// loose lists the operators that get no column. The shown size is at least 4 by 4 and grows with
// the layout: six columns give 6 by 4, a chain of six gives 4 by 6.
struct LayoutCase {
    std::string name;
    Graph graph;
    std::vector<ColumnWant> cols;
    Ops loose;
    std::size_t shown_cols, shown_rows;
};

class RackLayoutOf : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RackLayoutOf, ColumnsLooseAndSize) {
    const LayoutCase& c = GetParam();
    const RackLayout layout = rack_layout(c.graph);
    // Stops on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(layout.cols.size(), c.cols.size());
    for (std::size_t i = 0; i < c.cols.size(); ++i) {
        SCOPED_TRACE("column " + std::to_string(i));
        EXPECT_EQ(ops_of(layout.cols[i].ops), c.cols[i].ops);
        EXPECT_EQ(layout.cols[i].root, c.cols[i].root);
        EXPECT_EQ(layout.cols[i].top, c.cols[i].top);
    }
    EXPECT_EQ(ops_of(layout.loose), c.loose);
    EXPECT_EQ(layout.shown_cols, c.shown_cols);
    EXPECT_EQ(layout.shown_rows, c.shown_rows);
    // Every column member has its cell, bottom to top, and every operator sits above its active targets.
    std::size_t cells = 0;
    for (std::size_t i = 0; i < layout.cols.size(); ++i) {
        for (std::size_t k = 0; k < layout.cols[i].ops.size(); ++k) {
            const RackCell* cell = layout.cell_of(layout.cols[i].ops[k]);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->column, i);
            // Rows must rise but may leave gaps. The cell below was already found non-null in the
            // previous pass of this loop.
            if (k > 0) EXPECT_GT(cell->row, layout.cell_of(layout.cols[i].ops[k - 1])->row);
            ++cells;
        }
    }
    // Equal counts mean that no cell exists outside the columns, so a loose operator must not have
    // one.
    EXPECT_EQ(layout.cells.size(), cells);
    for (const Edge& e : c.graph.edges) {
        const RackCell* from = layout.cell_of(e.from);
        const RackCell* to = layout.cell_of(e.to);
        // Edges with a loose end have no cell to compare. Edges that start at a carrier are
        // exempt, since a carrier may modulate another operator without standing above it.
        if (from && to && !c.graph.carriers.contains(e.from)) EXPECT_GT(from->row, to->row) << e.from << "->" << e.to;
    }
}

// In the shared modulator row, 3 feeds both 1 and 2 and lands on 1, although the carriers are
// listed as 2, 1; the columns still come out with 1 first.
INSTANTIATE_TEST_SUITE_P(
    Graphs, RackLayoutOf,
    ::testing::Values(
        LayoutCase{"DefaultStack", default_graph(), {{{1, 2, 3, 4}, 1, 4}}, {5, 6}, 4, 4},
        LayoutCase{"Dx1TwoColumns", dx7_graph(1), {{{1, 2}, 1, 2}, {{3, 4, 5, 6}, 3, 6}}, {}, 4, 4},
        LayoutCase{"Dx32AllCarriers", dx7_graph(32),
                   {{{1}, 1, 1}, {{2}, 2, 2}, {{3}, 3, 3}, {{4}, 4, 4}, {{5}, 5, 5}, {{6}, 6, 6}}, {}, 6, 4},
        // Fan: operators 2, 3, 4 modulate 1 side by side, the carrier under the middle one.
        LayoutCase{"FanSideBySide", classic_graph(5, 0), {{{2}, 1, 2}, {{1, 3}, 1, 3}, {{4}, 1, 4}}, {5, 6}, 4, 4},
        // Branch: 2 and 3 side by side on 1, 4 on top of 2.
        LayoutCase{"BranchForks", classic_graph(4, 0), {{{1, 2, 4}, 1, 4}, {{3}, 1, 3}}, {5, 6}, 4, 4},
        // Five-deep chain: the column is taller than the minimum board.
        LayoutCase{"TallChain", parse_graph(R"({"e":[[2,1],[3,2],[4,3],[5,4],[6,5]],"c":[1]})"),
                   {{{1, 2, 3, 4, 5, 6}, 1, 6}}, {}, 4, 6},
        // Operator 4 is active only through its loop; its first-target chain ends on idle 2.
        LayoutCase{"LoopOnlyOperatorGetsOwnColumn", route(default_graph(), 2, 1), {{{1}, 1, 1}, {{4}, 2, 4}},
                   {2, 3, 5, 6}, 4, 4},
        // A modulator wired to two columns sits on its lowest-numbered target's column.
        LayoutCase{"SharedModulatorFollowsFirstTarget", parse_graph(R"({"e":[[3,1],[3,2]],"c":[2,1]})"),
                   {{{1, 3}, 1, 3}, {{2}, 2, 2}}, {4, 5, 6}, 4, 4}),
    [](const auto& info) { return info.param.name; });

TEST(RackLayout, StackBranchAndFanLookDifferent) {
    auto shape = [](const Graph& g) {
        std::vector<std::pair<std::size_t, std::size_t>> cells;
        // The temporary layout lives until the end of the full expression, so the cell pointer is
        // still valid when the pair is built. Operators 1 to 4 must all have cells in the graphs
        // passed here.
        for (Op op = 1; op <= 4; ++op) cells.emplace_back(rack_layout(g).cell_of(op)->column, rack_layout(g).cell_of(op)->row);
        return cells;
    };
    EXPECT_NE(shape(classic_graph(1, 0)), shape(classic_graph(4, 0)));
    EXPECT_NE(shape(classic_graph(4, 0)), shape(classic_graph(5, 0)));
    EXPECT_NE(shape(classic_graph(1, 0)), shape(classic_graph(5, 0)));
}

TEST(RackLayout, DepthsCountFromTheCarrier) {
    const RackLayout layout = rack_layout(dx7_graph(18));  // 2,3,4 -> 1, 5 -> 4, 6 -> 5
    // Indexed by operator number, so entry 0 is padding. Operator 6 reaches the carrier through 5,
    // 4 and 1, three steps, hence depth 3.
    const int want[] = {0, 0, 1, 1, 1, 2, 3};
    for (int op = 1; op <= 6; ++op) {
        ASSERT_NE(layout.cell_of(op), nullptr);
        EXPECT_EQ(layout.cell_of(op)->depth, want[op]) << "operator " << op;
    }
    // 2, 3 and 4 side by side over 1; 5 and 6 climb above 4.
    ASSERT_EQ(layout.cols.size(), 3u);
    EXPECT_EQ(ops_of(layout.cols[0].ops), (Ops{2}));
    EXPECT_EQ(ops_of(layout.cols[1].ops), (Ops{1, 3}));
    EXPECT_EQ(ops_of(layout.cols[2].ops), (Ops{4, 5, 6}));
    // Row 3, though 6 is only third in its column: 4 has to sit above 1, so it starts at row 1 and
    // the bottom place of that column stays empty.
    EXPECT_EQ(layout.cell_of(6)->row, 3u);
}

}  // namespace
}  // namespace tessaphon
