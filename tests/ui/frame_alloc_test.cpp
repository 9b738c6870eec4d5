// Whole window frames of the App in steady state allocate nothing: neither the App's own code
// (caches, text, scratch buffers) nor the toolkit (draw lists, splitters) on its behalf.
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <string>

#include "support/alloc_hook.h"
#include "ui/app/app.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lessons.h"
#include "ui/lessons/match_session.h"
#include "ui/style/fonts.h"

namespace tessaphon::ui {
namespace {

std::atomic<std::uint64_t> g_toolkit_allocs{0};

void* counting_alloc(std::size_t size, void*) {
    g_toolkit_allocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void counting_free(void* p, void*) { std::free(p); }

struct FrameCase {
    const char* name;
    int tab;
    bool playing = false;  // a note held, the scope showing its wave and the sequencer stepping
    bool matrix = false;   // the routing matrix instead of the rack
    bool lesson = false;   // the first guided tour open
    bool match = false;    // the first sound-matching challenge running, its score shown
    bool setup = false;    // the SETUP menu open
    int popover = 0;       // 1: the patch manager open, 2: DESCRIBE
};
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class FrameAllocations : public ::testing::TestWithParam<FrameCase> {
protected:
    void SetUp() override {
        ImGui::GetAllocatorFunctions(&prev_alloc_, &prev_free_, &prev_user_);
        ImGui::SetAllocatorFunctions(counting_alloc, counting_free);
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1340.f, 940.f);
        io.DeltaTime = 1.f / 60.f;
        build_fonts(1.f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // built once, as the renderer would
    }
    void TearDown() override {
        ImGui::DestroyContext();
        ImGui::SetAllocatorFunctions(prev_alloc_, prev_free_, prev_user_);
    }

    ImGuiMemAllocFunc prev_alloc_ = nullptr;
    ImGuiMemFreeFunc prev_free_ = nullptr;
    void* prev_user_ = nullptr;
};

TEST_P(FrameAllocations, SteadyStateFramesAllocateNothing) {
    const FrameCase& c = GetParam();
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    app.tab = c.tab;
    if (c.matrix) app.rack.view = RackView::matrix;
    if (c.lesson) choose_lesson(app.lesson, lesson_host(app), 0);
    if (c.match) {
        app.lesson.lesson_open = true;
        app.lesson.match.progress_path = std::nullopt;
        app.lesson.match.progress_loaded = true;
        app.lesson.match.synchronous = true;
        ASSERT_TRUE(start_match(app.lesson.match, app.doc, 1, 0.0));
    }
    app.setup.menu_open = c.setup;
    app.popover = c.popover;
    if (c.playing) {
        app.seq_on = true;
        app.snap.seq_on = true;
        app.snap.held[0] = std::uint64_t{1} << 60;  // C4
        app.snap.voices = 1;
        for (std::size_t i = 0; i < app.snap.scope.size(); ++i)
            app.snap.scope[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 261.63 * static_cast<double>(i) / 48000.0));
    }
    double now = 0.0;
    unsigned frame_index = 0;
    auto frame = [&] {
        if (c.playing) app.snap.step = static_cast<std::uint8_t>(frame_index % 16);
        ImGui::NewFrame();
        app.update(now);
        ImGui::Render();
        now += 1.0 / 60.0;
        ++frame_index;
        Cmd cmd;
        while (app.cmds->pop(cmd)) cmd.free_payload();
    };
    for (int i = 0; i < 30; ++i) frame();  // layouts, caches and draw-list capacities settle

    g_toolkit_allocs.store(0);
    test::reset_alloc_counts();
    {
        test::RealtimeScope counting;  // counts every heap call of this thread, the toolkit's included
        for (int i = 0; i < 16; ++i) frame();
    }
    const std::uint64_t all = test::alloc_counts().allocs;
    const std::uint64_t toolkit = g_toolkit_allocs.load();
    EXPECT_EQ(toolkit, 0u) << "draw lists or splitters grew in steady state";
    EXPECT_EQ(all - std::min(all, toolkit), 0u) << "the App allocated in steady state";
}

INSTANTIATE_TEST_SUITE_P(Tabs, FrameAllocations,
                         ::testing::Values(FrameCase{"Sound", 0}, FrameCase{"Shape", 1}, FrameCase{"Space", 2},
                                           FrameCase{"SoundPlaying", 0, true}, FrameCase{"ShapePlaying", 1, true},
                                           FrameCase{"SpacePlaying", 2, true}, FrameCase{"SoundMatrix", 0, false, true},
                                           FrameCase{"Lesson", 2, false, false, true},
                                           FrameCase{"Match", 0, false, false, false, true},
                                           FrameCase{"SetupMenu", 0, false, false, false, false, true},
                                           FrameCase{"PatchManager", 0, false, false, false, false, false, 1},
                                           FrameCase{"Describe", 0, false, false, false, false, false, 2}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::ui
