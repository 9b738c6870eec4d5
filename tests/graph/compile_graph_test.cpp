/*
 * Checks how a graph of six numbered operators is compiled into the flat record a voice runs from:
 * evaluation order, operator flags, modulator rows and loop ends. Hand-worked cases pin exact
 * records, then the built-in graphs are held to rules derived from their own edges. Small helpers
 * turn the record's fixed arrays into int lists, so both kinds of test compare the same way. The
 * remaining tests cover the numbered graph builders, their tags and texts, and the path search
 * that decides whether one operator reaches another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace tessaphon {
namespace {

using Ops = std::vector<int>;

// Operator n sits at index n, so the arrays have seven slots and slot 0 is not read here. The
// result is ascending, and expected lists must be written in that order.
Ops marked(const std::array<bool, 7>& flags) {
    Ops out;
    for (int op = 1; op <= 6; ++op) {
        if (flags[op]) out.push_back(op);
    }
    return out;
}

Ops order_of(const CompiledGraph& c) { return Ops(c.eval_order.begin(), c.eval_order.end()); }

// Only the first mod_count[op] entries of a row belong to the operator; the rest of the row is
// left out of the comparison.
Ops sources_of(const CompiledGraph& c, int op) {
    return Ops(c.mod_src[op].begin(), c.mod_src[op].begin() + c.mod_count[op]);
}

// One graph with the record expected from it. The flag lists are independent: an operator can be a
// modulator without being active.
struct CompileCase {
    std::string name;
    Graph graph;
    Ops order;
    Ops carriers;
    Ops active;
    Ops modulators;
    std::vector<std::array<int, 3>> loops;  // head, tail, depth
};

class CompileKnown : public ::testing::TestWithParam<CompileCase> {};

TEST_P(CompileKnown, MatchesHandWorkedRecord) {
    const CompileCase& c = GetParam();
    const CompiledGraph out = compile_graph(c.graph);
    EXPECT_EQ(order_of(out), c.order);
    EXPECT_EQ(marked(out.is_carrier), c.carriers);
    EXPECT_EQ(marked(out.is_active), c.active);
    EXPECT_EQ(marked(out.is_modulator), c.modulators);
    ASSERT_EQ(out.loop_count, c.loops.size());
    // The four slots are compared even when fewer loops exist: those past loop_count must read 0
    // for head, tail and depth.
    for (std::size_t k = 0; k < 4; ++k) {
        const bool used = k < c.loops.size();
        EXPECT_EQ(out.loop_head[k], used ? c.loops[k][0] : 0) << "loop " << k;
        EXPECT_EQ(out.loop_tail[k], used ? c.loops[k][1] : 0) << "loop " << k;
        EXPECT_EQ(out.loop_depth[k], used ? c.loops[k][2] : 0) << "loop " << k;
    }
}

// Among operators whose modulators are already placed, the highest number goes next. In
// OnlyModulatesInactiveStaysInactive, 5 waits for 3 and 1 waits for 2, so the order runs 6, 4, 3,
// then 5, 2, 1. There 3 counts as a modulator because it has an outgoing edge, yet it is inactive
// because 5 reaches no carrier. In LoopMakesChainActive there is no carrier at all: operators in a
// loop are active by themselves, and so is 3, which feeds one.
INSTANTIATE_TEST_SUITE_P(
    Graphs, CompileKnown,
    ::testing::Values(
        CompileCase{"EmptyObject", parse_graph("{}"), {6, 5, 4, 3, 2, 1}, {}, {}, {}, {}},
        CompileCase{"DefaultStack", default_graph(), {6, 5, 4, 3, 2, 1}, {1}, {1, 2, 3, 4}, {2, 3, 4}, {{4, 4, 0}}},
        CompileCase{"OrganFeedback30", classic_graph(6, 30), {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4}, {1, 2, 3, 4}, {},
                    {{4, 4, 30}}},
        CompileCase{"Dx4LoopHeadAndTail", dx7_graph(4), {6, 5, 4, 3, 2, 1}, {1, 4}, {1, 2, 3, 4, 5, 6},
                    {2, 3, 5, 6}, {{6, 4, 0}}},
        // 1 modulates 2: the tie-break toward high numbers must still wait for 1.
        CompileCase{"LowModulatesHigh", parse_graph(R"({"e":[[1,2],[2,6]],"c":[6]})"), {5, 4, 3, 1, 2, 6}, {6},
                    {1, 2, 6}, {1, 2}, {}},
        CompileCase{"OnlyModulatesInactiveStaysInactive", parse_graph(R"({"e":[[3,5],[2,1]],"c":[1]})"),
                    {6, 4, 3, 5, 2, 1}, {1}, {1, 2}, {2, 3}, {}},
        CompileCase{"LoopMakesChainActive",
                    parse_graph(R"({"e":[[6,5],[5,4],[3,6]],"l":[{"o":[6,5,4],"d":55},{"o":[2],"d":9}]})"),
                    {3, 6, 5, 4, 2, 1}, {}, {2, 3, 4, 5, 6}, {3, 5, 6}, {{6, 4, 55}, {2, 2, 9}}}),
    [](const auto& info) { return info.param.name; });

// Edges are kept sorted by source, so each row lists its sources in ascending order. DX7 16 has 2,
// 3 and 5 feeding 1, which gives the row 2, 3, 5.
TEST(CompileGraph, ModulatorRowsFollowEdgeOrder) {
    const CompiledGraph fan = compile_graph(classic_graph(5, 0));
    EXPECT_EQ(sources_of(fan, 1), (Ops{2, 3, 4}));
    const CompiledGraph dx16 = compile_graph(dx7_graph(16));
    EXPECT_EQ(sources_of(dx16, 1), (Ops{2, 3, 5}));
    EXPECT_EQ(sources_of(dx16, 3), (Ops{4}));
    EXPECT_EQ(sources_of(dx16, 5), (Ops{6}));
    EXPECT_TRUE(sources_of(dx16, 6).empty());
}

TEST(CompileGraph, HandEditedOutOfRangeOperatorsAreSkipped) {
    Graph g;
    // Fields set by hand bypass normalisation, so compile_graph has to filter them itself. Of the
    // edges only 2 to 1 has both ends in 1..6.
    g.edges = {{0, 1}, {2, 9}, {2, 1}};
    g.carriers = {0, 1, 7};
    g.loops = {Loop{{8}, 50}, Loop{{2}, 300}};
    const CompiledGraph out = compile_graph(g);
    EXPECT_EQ(sources_of(out, 1), (Ops{2}));
    EXPECT_EQ(marked(out.is_carrier), (Ops{1}));
    // The loop on 8 loses its only operator and takes no slot, so the loop on 2 lands in slot 0,
    // with its depth of 300 cut to 100.
    ASSERT_EQ(out.loop_count, 1);
    EXPECT_EQ(out.loop_head[0], 2);
    EXPECT_EQ(out.loop_depth[0], 100);
}

struct Named {
    std::string name;
    Graph graph;
};

// Gives 38 graphs: six classic ones with feedback 50 and 32 DX7 ones. The names become test names,
// so they must be unique and purely alphanumeric.
std::vector<Named> named_graphs() {
    std::vector<Named> all;
    for (int n = 1; n <= 6; ++n) all.push_back({"Classic" + std::to_string(n), classic_graph(n, 50)});
    for (int n = 1; n <= 32; ++n) all.push_back({"Dx" + std::to_string(n), dx7_graph(n)});
    return all;
}

class CompileNamed : public ::testing::TestWithParam<Named> {};

// What a voice relies on: a permutation where every modulator comes first, and
// a modulator table that matches the edges.
TEST_P(CompileNamed, OrderRespectsEveryEdgeAndRecordMatchesGraph) {
    const Graph& g = GetParam().graph;
    const CompiledGraph out = compile_graph(g);
    Ops order = order_of(out);
    // Sorting a copy and comparing it with 1 to 6 proves that the order is a permutation, while
    // the unsorted list stays available for position().
    Ops sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Ops{1, 2, 3, 4, 5, 6}));
    auto position = [&](int op) { return std::find(order.begin(), order.end(), op) - order.begin(); };
    int edges_seen = 0;
    for (int op = 1; op <= 6; ++op) {
        for (int src : sources_of(out, op)) {
            EXPECT_LT(position(src), position(op)) << src << " -> " << op;
            EXPECT_TRUE(g.edges.contains(Edge{Op(src), Op(op)}));
            ++edges_seen;
        }
    }
    // The lookup above shows that the table invents no edge; the count catches an edge the table
    // left out.
    EXPECT_EQ(edges_seen, static_cast<int>(g.edges.size()));
    EXPECT_EQ(out.is_active, active_ops(g));
    EXPECT_EQ(marked(out.is_carrier), Ops(g.carriers.begin(), g.carriers.end()));
    // Each built-in graph carries exactly one loop, and the assert guards the loop access that
    // follows.
    ASSERT_EQ(out.loop_count, 1);
    EXPECT_EQ(out.loop_head[0], g.loops[0].ops.front());
    EXPECT_EQ(out.loop_tail[0], g.loops[0].ops.back());
}

INSTANTIATE_TEST_SUITE_P(Builtin, CompileNamed, ::testing::ValuesIn(named_graphs()),
                         [](const auto& info) { return info.param.name; });

// Numbers outside the range take the nearest end instead of failing: 0 becomes 1, and 99 becomes 6
// for classic or 40 becomes 32 for DX7. Feedback is held to 0..100 in the same way.
TEST(NamedAlgorithms, NumbersAndFeedbackAreClamped) {
    EXPECT_EQ(classic_graph(0, 200), classic_graph(1, 100));
    EXPECT_EQ(classic_graph(99, -5), classic_graph(6, 0));
    EXPECT_EQ(dx7_graph(40), dx7_graph(32));
    EXPECT_EQ(dx7_graph(-3), dx7_graph(1));
    EXPECT_EQ(default_graph(), classic_graph(1, 0));
}

TEST(NamedAlgorithms, TagsAndLabels) {
    EXPECT_EQ(classic_graph(4, 10).tag, "c4");
    EXPECT_EQ(graph_name(classic_graph(4, 10)), "BRANCH");
    EXPECT_EQ(dx7_graph(17).tag, "d17");
    EXPECT_EQ(graph_name(dx7_graph(17)), "DX7 17");
    // The DX7 feedback depth starts at zero; classic feedback lands on operator 4.
    EXPECT_EQ(dx7_graph(6).loops[0], (Loop{{6, 5}, 0}));
    EXPECT_EQ(classic_graph(2, 64).loops[0], (Loop{{4}, 64}));
}

// Edges and carriers are sorted, but a loop keeps its signal order: DX7 4 writes 6, 5, 4 because
// the edges run 6 to 5 to 4.
TEST(NamedAlgorithms, Dx7TextsAreSortedCanonicalForms) {
    EXPECT_EQ(graph_string(dx7_graph(16)),
              R"({"a":"d16","e":[[2,1],[3,1],[4,3],[5,1],[6,5]],"c":[1],"l":[{"o":[6],"d":0}]})");
    EXPECT_EQ(graph_string(dx7_graph(4)),
              R"({"a":"d4","e":[[2,1],[3,2],[5,4],[6,5]],"c":[1,4],"l":[{"o":[6,5,4],"d":0}]})");
    EXPECT_EQ(graph_string(dx7_graph(32)), R"({"a":"d32","e":[],"c":[1,2,3,4,5,6],"l":[{"o":[6],"d":0}]})");
}

// The expected path includes both ends; an empty optional means that no path exists.
struct PathCase {
    std::string name;
    Graph graph;
    int from, to;
    std::optional<Ops> path;
};

class GraphPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(GraphPath, BreadthFirstPathAndReachAgree) {
    const PathCase& c = GetParam();
    const auto path = Graph::path(c.graph, c.from, c.to);
    // Both sides must agree on whether a path exists before either optional is read.
    ASSERT_EQ(path.has_value(), c.path.has_value());
    if (path) {
        EXPECT_EQ(Ops(path->begin(), path->end()), *c.path);
    }
    EXPECT_EQ(Graph::reaches(c.graph, c.from, c.to), c.path.has_value());
    EXPECT_EQ(c.graph.reaches(c.from, c.to), c.path.has_value());
}

// EqualLengthTakesEarlierEdge depends on sorting: the text lists 6 to 5 first, but the parsed
// graph stores 6 to 4 before it, so the search returns 6, 4, 1.
INSTANTIATE_TEST_SUITE_P(
    Paths, GraphPath,
    ::testing::Values(
        PathCase{"Dx1SixDoesNotReachOne", dx7_graph(1), 6, 1, std::nullopt},
        PathCase{"Dx1SixToThree", dx7_graph(1), 6, 3, Ops{6, 5, 4, 3}},
        PathCase{"SameOperator", dx7_graph(1), 3, 3, Ops{3}},
        PathCase{"AgainstEdgeDirection", default_graph(), 1, 4, std::nullopt},
        PathCase{"Dx18ShortestWins", dx7_graph(18), 6, 1, Ops{6, 5, 4, 1}},
        PathCase{"ShortcutPreferred", parse_graph(R"({"e":[[6,5],[5,4],[4,1],[6,1]]})"), 6, 1, Ops{6, 1}},
        PathCase{"EqualLengthTakesEarlierEdge", parse_graph(R"({"e":[[6,5],[6,4],[5,1],[4,1]]})"), 6, 1,
                 Ops{6, 4, 1}},
        PathCase{"OutOfRangeEnd", default_graph(), 2, 7, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A path from an operator to itself has length zero and needs no edge, so it exists even in an
// empty graph.
TEST(GraphReaches, EveryOperatorReachesItselfInEveryGraph) {
    for (const Named& n : named_graphs()) {
        for (int op = 1; op <= 6; ++op) EXPECT_TRUE(Graph::reaches(n.graph, op, op)) << n.name << " op " << op;
    }
    EXPECT_TRUE(parse_graph("{}").reaches(3, 3));
}

}  // namespace
}  // namespace tessaphon
