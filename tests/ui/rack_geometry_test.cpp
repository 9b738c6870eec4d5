#include <gtest/gtest.h>

#include <cmath>

#include "graph/graph_edit.h"
#include "ui/panels/rack_geometry.h"

namespace tessaphon::ui {
namespace {

TEST(RackGeometry, NodesStackFromTheBottomRow) {
    const Pt bottom = rack_node_centre(0, 0, 4), top = rack_node_centre(2, 3, 4);
    EXPECT_FLOAT_EQ(bottom.x, 21.f);
    EXPECT_FLOAT_EQ(bottom.y, 3 * 42.f + 21.f);
    EXPECT_FLOAT_EQ(top.x, 2 * 42.f + 21.f);
    EXPECT_FLOAT_EQ(top.y, 21.f);
}

TEST(RackGeometry, WireLeavesAndStopsShortWithHeadAtTip) {
    const auto wire = rack_wire(Pt{21, 21}, Pt{21, 63});  // one row down
    ASSERT_TRUE(wire);
    EXPECT_FLOAT_EQ(wire->start.y, 21 + 18.f);
    EXPECT_FLOAT_EQ(wire->tip.y, 63 - 20.f);
    EXPECT_FLOAT_EQ(wire->head[0].y, wire->tip.y);
    EXPECT_FLOAT_EQ(wire->head[1].y, wire->tip.y - 8.f);
    EXPECT_FLOAT_EQ(std::fabs(wire->head[1].x - wire->head[2].x), 8.f);
    EXPECT_FALSE(rack_wire(Pt{5, 5}, Pt{5.5f, 5}));  // nodes on top of each other
}

TEST(RackGeometry, FeedbackCircleAndCurve) {
    const FeedbackShape self = rack_feedback_shape(Pt{100, 50}, Pt{100, 50});
    ASSERT_TRUE(self.circle);
    ASSERT_EQ(self.count, 25u);
    const float cx = 100 + 0.62f * 34, r = 0.34f * 34;
    EXPECT_NEAR(self.points[0].x, cx + r, 1e-3);
    EXPECT_NEAR(self.points[24].x, self.points[0].x, 1e-3);  // closed
    EXPECT_NEAR(self.badge.x, cx + 0.7f * r + 9, 1e-3);
    EXPECT_FLOAT_EQ(self.badge.y, 50.f);

    // Up the right side, in the 8-point gap before the next column's nodes (21 + 17 .. 21 + 25).
    const FeedbackShape chain = rack_feedback_shape(Pt{21, 147}, Pt{21, 21});
    ASSERT_FALSE(chain.circle);
    ASSERT_EQ(chain.count, 4u);
    EXPECT_FLOAT_EQ(chain.points[0].x, 21 + 17.f);
    EXPECT_FLOAT_EQ(chain.points[1].x, 21 + 21.f);
    EXPECT_FLOAT_EQ(chain.points[2].y, 21.f);
    EXPECT_FLOAT_EQ(chain.badge.x, 21 + 21.f);
    EXPECT_FLOAT_EQ(chain.badge.y, 84.f);
    // A second loop takes the next lane out.
    EXPECT_FLOAT_EQ(rack_feedback_shape(Pt{21, 147}, Pt{21, 21}, 34.f, 1).badge.x, 21 + 24.f);

    // Side by side: over the top, in the gap above the row, never through the nodes.
    const FeedbackShape row = rack_feedback_shape(Pt{63, 105}, Pt{21, 105});
    ASSERT_EQ(row.count, 4u);
    EXPECT_FLOAT_EQ(row.points[1].y, 105 - 21.f);
    EXPECT_FLOAT_EQ(row.badge.x, 42.f);
    EXPECT_FLOAT_EQ(row.badge.y, 105 - 21.f);
}

TEST(RackGestures, DragAlongChainMakesLoopNotRemoval) {
    const Graph g = rack_drop_edit(default_graph(), 2, 1);
    EXPECT_TRUE(g.edges.contains(Edge{2, 1}));
    ASSERT_EQ(g.loops.size(), 2u);
    EXPECT_EQ(g.loops[1], (Loop{{2, 1}, 40}));
    // Onto an operator it does not reach: an ordinary wire.
    EXPECT_TRUE(rack_drop_edit(default_graph(), 5, 2).edges.contains(Edge{5, 2}));
}

TEST(MatrixGestures, CellsRouteLoopAndToggleCarrier) {
    const Graph g = default_graph();
    EXPECT_FALSE(matrix_click_edit(g, 1, 0).edges.contains(Edge{2, 1}));  // cell (2, 1) removes the wire
    EXPECT_EQ(matrix_click_edit(g, 4, 4).loops.back(), (Loop{{5}, 40}));
    EXPECT_EQ(matrix_click_edit(g, 4, kMatrixOut).carriers, (FixedList<Op, 6>{1, 5}));
    EXPECT_TRUE(matrix_loop_cell(g, 3, 3));
    const Graph dx4 = dx7_graph(4);  // loop 6 -> 5 -> 4, fed back from 4 into 6
    EXPECT_TRUE(matrix_loop_cell(dx4, 3, 5));
    EXPECT_FALSE(matrix_loop_cell(dx4, 5, 3));
    EXPECT_FLOAT_EQ(matrix_cell_min(5, 6).x, 20 + 34 * 6.f);
    EXPECT_FLOAT_EQ(matrix_cell_min(5, 6).y, 18 + 34 * 5.f);
}

}  // namespace
}  // namespace tessaphon::ui
