// Stamped events replayed into the toolkit and real widgets (a knob, a pill) at slow and full
// frame rates. The harness plays the platform backend too: before each frame it writes the
// device's live state (the pointer where it is now, each button as it is now, every event up to
// the frame's time already seen), as the window system's backend does; the replay must win over
// it wherever the events handed over so far say otherwise.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "ui/app/input_events.h"
#include "ui/app/input_toolkit.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/palette.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

InputEvent cursor(double t, double x, double y) {
    InputEvent e{InputEvent::cursor};
    e.x = x;
    e.y = y;
    e.time = t;
    return e;
}
InputEvent button(int action, double t, double x, double y) {
    InputEvent e{InputEvent::button, 0, 0, action};
    e.x = x;
    e.y = y;
    e.time = t;
    return e;
}

struct Rate {
    const char* name;
    double period, phase;
};

// A knob and a pill in one window, driven frame by frame.
class ToolkitFrames : public ::testing::TestWithParam<Rate> {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(600.f, 400.f);
        build_fonts(1.f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        spec_ = knob_spec_ext("det");
        ASSERT_NE(spec_, nullptr);
        value_ = spec_->lo + (spec_->hi - spec_->lo) * 0.3;
        for (int i = 0; i < 2; ++i) frame(FrameBatch{}, 1 / 60.0);  // lays the widgets out
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // Events arrive at their times; frames start every `period` s from `phase` until every event
    // has been handed over and a few idle frames have passed.
    void play(const std::vector<InputEvent>& events, double period, double phase) {
        std::vector<InputEvent> queue;
        std::size_t next = 0;
        const double end = events.back().time + 1.0;
        for (double t = phase; t < end || !queue.empty() || next < events.size(); t += period) {
            while (next < events.size() && events[next].time <= t) {
                const InputEvent& e = events[next++];
                queue.push_back(e);
                if (e.kind == InputEvent::cursor || e.kind == InputEvent::button) device_pos_ = ImVec2(float(e.x), float(e.y));
                if (e.kind == InputEvent::button) device_down_ = e.action == kPress;
            }
            const FrameBatch batch = replay_.take(queue, std::nullopt);
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(batch.count));
            ImGuiIO& io = ImGui::GetIO();
            // What the platform backend writes: the device as it is now.
            io.MousePos = device_pos_;
            io.MouseDown[0] = device_down_;
            feed_.before_new_frame(io, batch, !queue.empty());
            frame(batch, period);
        }
    }

    void frame(const FrameBatch& batch, double period) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = static_cast<float>(period);
        ImGui::NewFrame();
        ToolkitFeed::after_new_frame(io, batch);
        FrameInteraction in;
        in.press_time = replay_.last_press(0);
        begin_frame_interaction(in);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##t", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorScreenPos(ImVec2(40, 60));
        const KnobResult k = knob_vertical(*spec_, value_, false, false, pal_.accents[0], 52.f, 64.f, false, pal_);
        if (k.value) value_ = *k.value;
        knob_ = ImVec4(k.min.x, k.min.y, k.max.x, k.max.y);
        ImGui::SetCursorScreenPos(ImVec2(300, 60));
        if (pill_ex("SURPRISE", false, std::nullopt, pal_)) ++pill_clicks_;
        pill_ = ImVec4(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y);
        ImGui::End();
        end_frame_interaction();
        ImGui::Render();
    }

    static double cx(const ImVec4& r) { return (r.x + r.z) / 2; }
    static double cy(const ImVec4& r) { return (r.y + r.w) / 2; }

    const KnobSpec* spec_ = nullptr;
    double value_ = 0.0;
    int pill_clicks_ = 0;
    ImVec4 knob_, pill_;
    Palette pal_ = dark_palette();
    InputReplay replay_;
    ToolkitFeed feed_;
    ImVec2 device_pos_{-1e6f, -1e6f};
    bool device_down_ = false;
};

TEST_P(ToolkitFrames, ADragMovesTheKnobByItsFullDistance) {
    // Onto the knob, press, two moves of 30 px up 100 ms apart, release: as xdotool does it.
    const double x = cx(knob_), y = cy(knob_);
    const double before = knob_norm(*spec_, value_);
    play({cursor(0.30, x, y), button(kPress, 0.50, x, y), cursor(0.60, x, y - 30), cursor(0.70, x, y - 60),
          button(kRelease, 0.72, x, y - 60)},
         GetParam().period, GetParam().phase);
    // 150 px of drag cover the whole range.
    EXPECT_NEAR(knob_norm(*spec_, value_) - before, 60.0 / 150.0, 1e-6);
}

TEST_P(ToolkitFrames, ClicksRepeatedAtAStillPointerAllCount) {
    // Pairs of clicks 60 ms apart (within one slow frame), the pairs 0.5 s apart: every click
    // counts, on a pill and on nothing else.
    const double x = cx(pill_), y = cy(pill_);
    std::vector<InputEvent> ev = {cursor(0.2, x, y)};
    for (int pair = 0; pair < 3; ++pair)
        for (const double at : {0.0, 0.06}) {
            const double t = 0.4 + pair * 0.5 + at;
            ev.push_back(button(kPress, t, x, y));
            ev.push_back(button(kRelease, t + 0.02, x, y));
        }
    const double knob_before = value_;
    play(ev, GetParam().period, GetParam().phase);
    EXPECT_EQ(pill_clicks_, 6);
    EXPECT_EQ(value_, knob_before);
}

TEST_P(ToolkitFrames, ADoubleClickOnAKnobResetsIt) {
    const double x = cx(knob_), y = cy(knob_);
    ASSERT_NE(value_, spec_->reset);
    play({cursor(0.2, x, y), button(kPress, 0.40, x, y), button(kRelease, 0.43, x, y), button(kPress, 0.55, x, y),
          button(kRelease, 0.58, x, y)},
         GetParam().period, GetParam().phase);
    EXPECT_EQ(value_, spec_->reset);
}

INSTANTIATE_TEST_SUITE_P(Input, ToolkitFrames,
                         ::testing::Values(Rate{"fps60", 1 / 60.0, 0.004}, Rate{"fps5", 0.2, 0.0},
                                           Rate{"fps5_late", 0.2, 0.137}, Rate{"fps3", 0.35, 0.31},
                                           Rate{"fps2_4", 1 / 2.4, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::ui
