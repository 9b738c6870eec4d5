/*
 * Checks the operations that change a routing graph, each returning a new graph and leaving its
 * input as it was. The table compares canonical texts, so one string covers tag, edges, carriers
 * and loops together. An edit that changes no wiring can still mark the graph as a user graph,
 * which several cases pin down. Random graphs from mutate are checked one by one for shape and
 * then as a whole for their proportions. The last test fills the four loop places and checks that
 * the questions asked before an edit agree with the edit itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graph/graph_edit.h"
#include "graph/rack_layout.h"

namespace tessaphon {
namespace {

// Four single-operator loops: no room for another.
const Graph kFourLoops = parse_graph(
    R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[5],"d":1},{"o":[6],"d":2},{"o":[2],"d":3}]})");

// The edit is stored as a function with its arguments already bound, so one table can hold calls
// of different shapes.
struct EditCase {
    std::string name;
    Graph before;
    std::function<Graph(const Graph&)> edit;
    std::string after;  // canonical text
};

class GraphEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(GraphEdit, GivesExpectedUserGraph) {
    const EditCase& c = GetParam();
    EXPECT_EQ(graph_string(c.edit(c.before)), c.after);
}

// Routing 1 to 4 in the default stack would close a cycle, since 4 already reaches 1. It becomes
// the loop 4, 3, 2, 1 at depth 40 and the edges stay as they were. The source 259 equals 3 modulo
// 256, so a range test made after narrowing to eight bits would take it for feedback on 3.
// Removing an operator joins its sources to its target only if it has a single target: taking 3
// out of 4, 3, 2 leaves 4 to 2. Dropping into a column picks the lowest idle operator, here 5.
INSTANTIATE_TEST_SUITE_P(
    Edits, GraphEdit,
    ::testing::Values(
        EditCase{"RouteRemovesExistingWire", default_graph(), [](const Graph& g) { return route(g, 2, 1); },
                 R"({"a":"u","e":[[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"RouteAgainstChainMakesLoop", default_graph(), [](const Graph& g) { return route(g, 1, 2); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[2,1],"d":40}]})"},
        EditCase{"RouteLongChainLoopIsShortestPath", default_graph(), [](const Graph& g) { return route(g, 1, 4); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[4,3,2,1],"d":40}]})"},
        EditCase{"RouteOntoItselfIsSelfFeedback", default_graph(), [](const Graph& g) { return route(g, 3, 3); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[3],"d":40}]})"},
        EditCase{"RouteAddsNewWire", default_graph(), [](const Graph& g) { return route(g, 5, 1); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3],[5,1]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"RouteWithFourLoopsOnlyRetags", kFourLoops, [](const Graph& g) { return route(g, 1, 3); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[5],"d":1},{"o":[6],"d":2},{"o":[2],"d":3}]})"},
        EditCase{"RouteOutOfRangeOnlyRetags", default_graph(), [](const Graph& g) { return route(g, 259, 3); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"ToggleCarrierAdds", default_graph(), [](const Graph& g) { return toggle_carrier(g, 5); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1,5],"l":[{"o":[4],"d":0}]})"},
        EditCase{"ToggleCarrierRemoves", classic_graph(6, 0), [](const Graph& g) { return toggle_carrier(g, 2); },
                 R"({"a":"u","e":[],"c":[1,3,4],"l":[{"o":[4],"d":0}]})"},
        EditCase{"SelfLoopRemovesFirstAloneLoop", kFourLoops, [](const Graph& g) { return self_loop(g, 5); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[6],"d":2},{"o":[2],"d":3}]})"},
        EditCase{"SelfLoopWithFourLoopsAddsNothing", kFourLoops, [](const Graph& g) { return self_loop(g, 1); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[5],"d":1},{"o":[6],"d":2},{"o":[2],"d":3}]})"},
        EditCase{"LoopRunAlongEdges", default_graph(),
                 [](const Graph& g) { return add_loop_run(g, std::array{3, 2, 1}); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0},{"o":[3,2,1],"d":40}]})"},
        EditCase{"LoopRunAgainstEdgesIsDropped", default_graph(),
                 [](const Graph& g) { return add_loop_run(g, std::array{1, 2}); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"RemoveCarrierPromotesModulators", default_graph(), [](const Graph& g) { return remove_op(g, 1); },
                 R"({"a":"u","e":[[3,2],[4,3]],"c":[2],"l":[{"o":[4],"d":0}]})"},
        EditCase{"RemoveMiddleBridges", default_graph(), [](const Graph& g) { return remove_op(g, 3); },
                 R"({"a":"u","e":[[2,1],[4,2]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"RemoveDropsLoopsThroughIt", dx7_graph(4), [](const Graph& g) { return remove_op(g, 5); },
                 R"({"a":"u","e":[[2,1],[3,2],[6,4]],"c":[1,4],"l":[]})"},
        // 4 feeds both 1 and 2: with two targets nothing is bridged.
        EditCase{"RemoveWithTwoTargetsDoesNotBridge", parse_graph(R"({"e":[[3,4],[4,1],[4,2]],"c":[1,2]})"),
                 [](const Graph& g) { return remove_op(g, 4); }, R"({"a":"u","e":[],"c":[1,2],"l":[]})"},
        EditCase{"DropOnColumnWiresIdleToTop", default_graph(), [](const Graph& g) { return drop_in_column(g, 0); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3],[5,4]],"c":[1],"l":[{"o":[4],"d":0}]})"},
        EditCase{"DropPastColumnsMakesCarrier", default_graph(), [](const Graph& g) { return drop_in_column(g, 1); },
                 R"({"a":"u","e":[[2,1],[3,2],[4,3]],"c":[1,5],"l":[{"o":[4],"d":0}]})"},
        EditCase{"DropWithoutIdleLeavesGraphAlone", dx7_graph(1), [](const Graph& g) { return drop_in_column(g, 0); },
                 R"({"a":"d1","e":[[2,1],[4,3],[5,4],[6,5]],"c":[1,3],"l":[{"o":[6],"d":0}]})"}),
    [](const auto& info) { return info.param.name; });

TEST(GraphEdit, RouteThenSelfLoopToggleBack) {
    const Graph looped = route(default_graph(), 3, 3);
    // The default graph already has feedback on 4, so the new loop on 3 is the second. Toggling 3
    // must remove that one and leave the first.
    EXPECT_EQ(looped.loops.size(), 2u);
    const Graph back = self_loop(looped, 3);
    EXPECT_EQ(back.loops.size(), 1u);
    EXPECT_EQ(back.edges, default_graph().edges);
}

// Without the wire from 2 to 1, operators 3 and 2 no longer reach the carrier. The loop on 4 keeps
// 4 itself active but not what 4 feeds; activity spreads only toward sources.
TEST(GraphEdit, RemovedWireLeavesFeedbackOperatorActive) {
    const auto active = active_ops(route(default_graph(), 2, 1));
    EXPECT_TRUE(active[1]);
    EXPECT_FALSE(active[2]);
    EXPECT_FALSE(active[3]);
    EXPECT_TRUE(active[4]);  // it carries a feedback loop
}

TEST(Mutate, EveryOperatorActiveAndForestShapeOverManySeeds) {
    int with_loop = 0;
    // Indexed by the number of carriers, 1 to 3, with slot 0 unused. The asserts on k run before
    // the increment and keep the index inside the array.
    std::array<int, 4> by_carriers{};
    for (std::uint64_t seed = 1; seed <= 2000; ++seed) {
        // A fresh generator for each seed makes one graph independent of the others, so a failing
        // seed can be run alone.
        std::mt19937_64 rng(seed);
        const Graph g = mutate(rng);
        SCOPED_TRACE(graph_string(g));
        ASSERT_EQ(g.tag, "u");
        // Reading the text back gives the same graph only if mutate returned it already
        // normalised.
        ASSERT_EQ(g, parse_graph(graph_string(g)));
        const std::size_t k = g.carriers.size();
        ASSERT_GE(k, 1u);
        ASSERT_LE(k, 3u);
        ++by_carriers[k];
        // With six operators and k carriers this leaves one wire for each operator that is not a
        // carrier, for example four wires for two carriers.
        ASSERT_EQ(g.edges.size(), 6 - k);
        const auto active = active_ops(g);
        for (int op = 1; op <= 6; ++op) ASSERT_TRUE(active[op]) << "operator " << op;
        ASSERT_LE(g.loops.size(), 1u);
        if (!g.loops.empty()) {
            ++with_loop;
            ASSERT_LE(g.loops[0].ops.size(), 3u);
            // Both limits are inclusive, a narrower band than the 0 to 100 a loop may hold.
            ASSERT_GE(g.loops[0].depth, 25);
            ASSERT_LE(g.loops[0].depth, 65);
        }
    }
    // Probabilities 0.5 / 0.333 / 0.167 for 1 / 2 / 3 carriers and 0.3 for a loop.
    EXPECT_NEAR(by_carriers[1] / 2000.0, 0.5, 0.05);
    // With 2000 graphs and a probability of 0.333 the standard deviation is about 0.0105, so a
    // margin of 0.05 leaves more than four of them on each side.
    EXPECT_NEAR(by_carriers[2] / 2000.0, 0.333, 0.05);
    EXPECT_NEAR(by_carriers[3] / 2000.0, 0.167, 0.05);
    EXPECT_NEAR(with_loop / 2000.0, 0.3, 0.05);
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

TEST(LoopEdits, EveryLoopDepthIsSettableAndAFifthLoopIsReported) {
    // New loops go to the end, so the loops stand on operators 4, 1, 2 and 3 in that order.
    Graph g = self_loop(self_loop(self_loop(default_graph(), 1), 2), 3);  // with the loop on 4: four loops
    ASSERT_EQ(g.loops.size(), 4u);
    for (std::size_t i = 0; i < g.loops.size(); ++i) {
        // Each pass starts again from g and uses its own depth, 70 to 73, so a write to another
        // index would show.
        const Graph set = set_loop_depth(g, i, 70 + static_cast<int>(i));
        EXPECT_EQ(set.loops[i].depth, 70 + static_cast<int>(i)) << "loop " << i;
        EXPECT_EQ(set.tag, "u");
    }
    EXPECT_EQ(set_loop_depth(g, 0, 500).loops[0].depth, 100);
    // An index past the last loop changes no loop and does not fail.
    EXPECT_EQ(set_loop_depth(g, 9, 10).loops, g.loops);

    // Operator 5 has no loop to toggle off, so the edit would have to add one where four already
    // exist.
    EXPECT_TRUE(self_loop_needs_fifth_loop(g, 5));
    EXPECT_FALSE(self_loop_needs_fifth_loop(g, 1));  // toggles the existing loop off
    EXPECT_TRUE(route_needs_fifth_loop(g, 1, 2));     // 2 reaches 1: a loop, and no room
    EXPECT_FALSE(route_needs_fifth_loop(g, 2, 1));    // removes the edge
    EXPECT_FALSE(route_needs_fifth_loop(g, 5, 1));    // a plain edge
    // The same route as the refused one above, but here only one loop exists and the new one fits.
    EXPECT_FALSE(route_needs_fifth_loop(default_graph(), 1, 2));
    EXPECT_EQ(route(g, 1, 2).loops, g.loops);         // the refused edit leaves the loops alone
}

}  // namespace
}  // namespace tessaphon
