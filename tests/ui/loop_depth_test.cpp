// Every feedback loop's depth set from the window: whole App frames drawn headless, the pointer
// pressed, dragged and released over a loop's depth control in the rack and under the matrix;
// the edit reaches the engine and is one step to undo. A fifth loop is refused with a word.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "graph/graph_edit.h"
#include "ui/app/app.h"
#include "ui/style/fonts.h"

namespace tessaphon::ui {
namespace {

class WindowPointer : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1340.f, 1700.f);  // tall enough that the routing is in view
        io.DeltaTime = 1.f / 60.f;
        build_fonts(1.f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frame(App& app) {
        ImGui::NewFrame();
        app.update(now_);
        ImGui::Render();
        now_ += 1.0 / 60.0;
        Cmd cmd;
        while (app.cmds->pop(cmd)) {
            if (cmd.kind == CmdKind::SetStr && cmd.key == Key::algoGraph) ++graph_cmds_;
            cmd.free_payload();
        }
    }
    void frames(App& app, int n) {
        for (int i = 0; i < n; ++i) frame(app);
    }
    static ImVec2 centre_of(const App& app, std::string_view key) {
        const Spot* s = app.find_spot(key);
        EXPECT_NE(s, nullptr) << key << " was not drawn";
        if (s == nullptr) return ImVec2(-100.f, -100.f);
        return ImVec2((s->min.x + s->max.x) * 0.5f, (s->min.y + s->max.y) * 0.5f);
    }
    // Press at `from`, move to `to` in a few frames, release there.
    void drag(App& app, ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        frame(app);
        io.MouseDown[0] = true;
        frame(app);
        for (int i = 1; i <= 4; ++i) {
            io.MousePos = ImVec2(from.x + (to.x - from.x) * i / 4.f, from.y + (to.y - from.y) * i / 4.f);
            frame(app);
        }
        io.MouseDown[0] = false;
        frame(app);
        frames(app, 2);
    }
    void click(App& app, ImVec2 at) { drag(app, at, at); }

    static Graph four_loops() {
        Graph g = default_graph();  // STACK: 4 > 3 > 2 > 1, OP4 feeding back on itself
        for (int op : {1, 2, 3}) g = self_loop(g, op);
        return g;
    }
    static Graph graph_of(const App& app) { return parse_graph(app.doc.patch().str_(Key::algoGraph)); }

    double now_ = 0.0;
    int graph_cmds_ = 0;
};

struct LoopCase {
    const char* name;
    std::size_t loop;
    bool matrix;  // the routing matrix's loop row instead of the rack's badges
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopDepthDrag : public WindowPointer, public ::testing::WithParamInterface<LoopCase> {};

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

class FifthLoop : public WindowPointer, public ::testing::WithParamInterface<FifthCase> {};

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
