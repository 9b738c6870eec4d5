#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/graph_edit.h"
#include "graph/rack_layout.h"

namespace tessaphon {
namespace {

using Ops = std::vector<int>;

template <typename List>
Ops ops_of(const List& list) {
    return Ops(list.begin(), list.end());
}

struct ColumnWant {
    Ops ops;
    int root;
    int top;
};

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
    // Every column member has its cell, stacked from row 0 (the bottom) upward.
    std::size_t cells = 0;
    for (std::size_t i = 0; i < layout.cols.size(); ++i) {
        for (std::size_t row = 0; row < layout.cols[i].ops.size(); ++row) {
            const RackCell* cell = layout.cell_of(layout.cols[i].ops[row]);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->column, i);
            EXPECT_EQ(cell->row, row);
            ++cells;
        }
    }
    EXPECT_EQ(layout.cells.size(), cells);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, RackLayoutOf,
    ::testing::Values(
        LayoutCase{"DefaultStack", default_graph(), {{{1, 2, 3, 4}, 1, 4}}, {5, 6}, 4, 4},
        LayoutCase{"Dx1TwoColumns", dx7_graph(1), {{{1, 2}, 1, 2}, {{3, 4, 5, 6}, 3, 6}}, {}, 4, 4},
        LayoutCase{"Dx32AllCarriers", dx7_graph(32),
                   {{{1}, 1, 1}, {{2}, 2, 2}, {{3}, 3, 3}, {{4}, 4, 4}, {{5}, 5, 5}, {{6}, 6, 6}}, {}, 6, 4},
        // Fan: operators 2, 3, 4 all have depth 1; ties go by number, lowest at the top.
        LayoutCase{"FanTiesByNumber", classic_graph(5, 0), {{{1, 4, 3, 2}, 1, 2}}, {5, 6}, 4, 4},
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

TEST(RackLayout, DepthsCountFromTheCarrier) {
    const RackLayout layout = rack_layout(dx7_graph(18));  // 2,3,4 -> 1, 5 -> 4, 6 -> 5
    const int want[] = {0, 0, 1, 1, 1, 2, 3};
    for (int op = 1; op <= 6; ++op) {
        ASSERT_NE(layout.cell_of(op), nullptr);
        EXPECT_EQ(layout.cell_of(op)->depth, want[op]) << "operator " << op;
    }
    // Depth, not wiring, orders a column: 5 (depth 2) sits above 2, 3 and 4.
    EXPECT_EQ(ops_of(layout.cols[0].ops), (Ops{1, 4, 3, 2, 5, 6}));
}

}  // namespace
}  // namespace tessaphon
