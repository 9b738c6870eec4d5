// Every feedback loop's depth set from the window: whole App frames drawn headless, the pointer
// pressed, dragged and released over a loop's depth control in the rack and under the matrix;
// the edit reaches the engine and is one step to undo. A fifth loop is refused with a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "graph/graph_edit.h"
#include "ui/window_pointer.h"

namespace tessaphon::ui {
namespace {

class LoopWindow : public testing::WindowPointer {
protected:
    static Graph four_loops() {
        Graph g = default_graph();  // STACK: 4 > 3 > 2 > 1, OP4 feeding back on itself
        for (int op : {1, 2, 3}) g = self_loop(g, op);
        return g;
    }
    static Graph graph_of(const App& app) { return parse_graph(app.doc.patch().str_(Key::algoGraph)); }
};

struct LoopCase {
    const char* name;
    std::size_t loop;
    bool matrix;  // the routing matrix's loop row instead of the rack's badges
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopDepthDrag : public LoopWindow, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopDepthDrag, DraggingUpRaisesOnlyThatLoopAndUndoesInOneStep) {
    const LoopCase& c = GetParam();
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    app.tab = 0;
    app.rack.view = c.matrix ? RackView::matrix : RackView::rack;
    app.doc.set_graph(four_loops());
    app.doc.seal();
    frames(app, 3);
    const Graph before = graph_of(app);
    ASSERT_EQ(before.loops.size(), 4u);
    const std::string spot = "#loop-" + std::to_string(c.loop + 1);
    const ImVec2 at = centre_of(app, spot);
    graph_cmds_ = 0;
    drag(app, at, ImVec2(at.x + 3.f, at.y - 20.f));  // 20 points up

    const Graph after = graph_of(app);
    ASSERT_EQ(after.loops.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const int want = before.loops[i].depth + (i == c.loop ? 20 : 0);
        EXPECT_EQ(after.loops[i].depth, want) << "loop " << i + 1;
    }
    EXPECT_EQ(after.tag, before.tag) << "a depth is not a new routing";
    EXPECT_EQ(app.doc.patch().num(Key::fb), after.loops[0].depth) << "FEEDBACK shows the first loop";
    EXPECT_GT(graph_cmds_, 0) << "the engine heard nothing";

    // Past the top it stops at 100.
    drag(app, centre_of(app, spot), ImVec2(at.x, at.y - 400.f));
    EXPECT_EQ(graph_of(app).loops[c.loop].depth, 100);
    app.doc.seal();

    EXPECT_TRUE(app.doc.undo());
    EXPECT_EQ(graph_of(app).loops[c.loop].depth, before.loops[c.loop].depth + 20);
    EXPECT_TRUE(app.doc.undo()) << "the first drag is one step";
    EXPECT_EQ(graph_of(app).loops[c.loop].depth, before.loops[c.loop].depth);
    EXPECT_EQ(graph_of(app).loops.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopDepthDrag,
                         ::testing::Values(LoopCase{"RackFirst", 0, false}, LoopCase{"RackSecond", 1, false},
                                           LoopCase{"RackThird", 2, false}, LoopCase{"RackFourth", 3, false},
                                           LoopCase{"MatrixSecond", 1, true}, LoopCase{"MatrixFourth", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FifthCase {
    const char* name;
    bool matrix;
    const char* from;  // spot pressed
    const char* to;    // spot released on (the same: a click)
};
void PrintTo(const FifthCase& c, std::ostream* os) { *os << c.name; }

class FifthLoop : public LoopWindow, public ::testing::WithParamInterface<FifthCase> {};

TEST_P(FifthLoop, IsRefusedWithAStatusLineAndTheRoutingKept) {
    const FifthCase& c = GetParam();
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    app.tab = 0;
    app.rack.view = c.matrix ? RackView::matrix : RackView::rack;
    app.doc.set_graph(four_loops());
    app.doc.seal();
    frames(app, 3);
    const std::string before = app.doc.patch().str_(Key::algoGraph);
    drag(app, centre_of(app, c.from), centre_of(app, c.to));
    EXPECT_EQ(app.status, kFifthLoopRefused);
    EXPECT_EQ(app.doc.patch().str_(Key::algoGraph), before) << "the routing stays as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, FifthLoop,
    ::testing::Values(FifthCase{"MatrixCellClosingAChain", true, "#mx-1-2", "#mx-1-2"},
                      FifthCase{"RackDropOntoAModulator", false, "#rack-1", "#rack-3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::ui
