// The input replay fed at slow frame rates: every event keeps its own time, so taps, clicks,
// double-clicks, drags and wheel gestures read the same at 5 frames per second as at 60.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "clock/tap_tempo.h"
#include "ui/app/input_events.h"

namespace tessaphon::ui {
namespace {

InputEvent button(int action, double t, double x = 100, double y = 100) {
    InputEvent e{InputEvent::button, 0, 0, action};
    e.x = x;
    e.y = y;
    e.time = t;
    return e;
}
InputEvent cursor(double t, double x, double y) {
    InputEvent e{InputEvent::cursor};
    e.x = x;
    e.y = y;
    e.time = t;
    return e;
}
InputEvent wheel(double t, double dy, double x, double y) {
    InputEvent e{InputEvent::scroll};
    e.dy = dy;
    e.x = x;
    e.y = y;
    e.time = t;
    return e;
}
InputEvent key(int code, int action, double t) {
    InputEvent e{InputEvent::key, code, 0, action};
    e.time = t;
    return e;
}

// Events arrive at their times; a frame starts every `period` seconds from `phase` and takes
// its share of whatever has arrived. Returns every frame's batch, with the events it took.
struct Frame {
    FrameBatch batch;
    std::vector<InputEvent> taken;
};
std::vector<Frame> replay(std::vector<InputEvent> events, double period, double phase,
                          std::optional<PixelRect> widget = std::nullopt) {
    InputReplay r;
    std::vector<InputEvent> queue;
    std::vector<Frame> frames;
    std::size_t next = 0;
    const double end = (events.empty() ? 0.0 : events.back().time) + 3.0;
    // Frames go on until every event has been handed over (slow frames build a backlog).
    for (double t = phase; t < end || !queue.empty() || next < events.size(); t += period) {
        while (next < events.size() && events[next].time <= t) queue.push_back(events[next++]);
        Frame f;
        f.batch = r.take(queue, widget);
        f.taken.assign(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(f.batch.count));
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(f.batch.count));
        frames.push_back(std::move(f));
    }
    EXPECT_TRUE(queue.empty()) << "events left behind";
    return frames;
}

struct Rate {
    const char* name;
    double period, phase;
};
class SlowFrames : public ::testing::TestWithParam<Rate> {};

TEST_P(SlowFrames, TapsKeepTheirOwnTimesSo60BpmReads60) {
    for (const int bpm : {60, 90, 137}) {
        const double gap = 60.0 / bpm;
        std::vector<InputEvent> ev;
        for (int i = 0; i < 5; ++i) {
            const double t = 1.0 + i * gap;
            ev.push_back(button(kPress, t));
            ev.push_back(button(kRelease, t + 0.04));
        }
        std::vector<double> taps;
        int presses = 0;
        for (const Frame& f : replay(ev, GetParam().period, GetParam().phase))
            if (f.batch.pressed[0]) {
                ++presses;
                record_tap(taps, f.batch.press_time[0] * 1000.0);
            }
        EXPECT_EQ(presses, 5) << bpm << " BPM";
        const auto read = tap_bpm(taps);
        ASSERT_TRUE(read.has_value());
        EXPECT_NEAR(*read, bpm, 1) << bpm << " BPM";
    }
}

TEST_P(SlowFrames, NoQuickClickIsLostAndEveryDoubleClickIsSeen) {
    // Ten double-clicks (press-release-press-release within 0.2 s), then ten single clicks
    // 0.35 s apart: every press reaches a frame of its own, pairs are judged by their stamps.
    std::vector<InputEvent> ev;
    double t = 0.5;
    for (int i = 0; i < 10; ++i, t += 1.0)
        for (double at : {0.0, 0.1})
            for (int action : {kPress, kRelease}) ev.push_back(button(action, t + at + (action == kRelease ? 0.03 : 0.0)));
    for (int i = 0; i < 10; ++i, t += 0.35) {
        ev.push_back(button(kPress, t));
        ev.push_back(button(kRelease, t + 0.02));
    }
    int presses = 0, doubles = 0;
    for (const Frame& f : replay(ev, GetParam().period, GetParam().phase)) {
        presses += f.batch.pressed[0];
        doubles += f.batch.double_click[0];
        // The toolkit sees one change per button per frame.
        EXPECT_LE(std::count_if(f.taken.begin(), f.taken.end(), [](const InputEvent& e) { return e.kind == InputEvent::button; }), 1);
    }
    EXPECT_EQ(presses, 30);
    EXPECT_EQ(doubles, 10);
}

INSTANTIATE_TEST_SUITE_P(Input, SlowFrames,
                         ::testing::Values(Rate{"fps5", 0.2, 0.0}, Rate{"fps5_late", 0.2, 0.137}, Rate{"fps2_4", 1 / 2.4, 0.05},
                                           Rate{"fps60", 1 / 60.0, 0.004}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputReplay, AKeyPressedAndReleasedWithinOneFrameStillReachesTheToolkit) {
    const auto frames = replay({key(65, kPress, 0.10), key(65, kRelease, 0.12), key(66, kPress, 0.13)}, 0.2, 0.0);
    std::vector<std::vector<int>> per_frame;  // the actions handed over, frame by frame
    for (const Frame& f : frames) {
        if (f.taken.empty()) continue;
        per_frame.emplace_back();
        for (const InputEvent& e : f.taken) per_frame.back().push_back(e.code * 10 + e.action);
    }
    // The press alone, then its release (kept in order with the other key's press).
    EXPECT_EQ(per_frame, (std::vector<std::vector<int>>{{651}, {650, 661}}));
}

TEST(InputReplay, ADragReleasedWithinOneFrameStillMovesWithTheButtonHeld) {
    // Press, move 60 px up, release, all between two frames.
    std::vector<InputEvent> ev = {cursor(0.01, 100, 200), button(kPress, 0.02, 100, 200)};
    for (int i = 1; i <= 6; ++i) ev.push_back(cursor(0.02 + i * 0.01, 100, 200 - 10 * i));
    ev.push_back(button(kRelease, 0.1, 100, 140));
    const auto frames = replay(ev, 0.2, 0.15);
    std::vector<const Frame*> busy;
    for (const Frame& f : frames)
        if (f.batch.count > 0) busy.push_back(&f);
    ASSERT_EQ(busy.size(), 3u);
    // 1: the pointer goes to the press and the button down there (no motion after it);
    EXPECT_TRUE(busy[0]->batch.pressed[0]);
    EXPECT_EQ(busy[0]->batch.pointer->at(1), 200);
    // 2: all the motion with the button still down;
    EXPECT_EQ(busy[1]->taken.size(), 6u);
    EXPECT_EQ(busy[1]->batch.pointer->at(1), 140);
    // 3: the release.
    EXPECT_EQ(busy[2]->taken.front().kind, InputEvent::button);
}

TEST(InputReplay, ClicksFarApartOrSlowAreNotDoubleClicks) {
    const auto far = replay({button(kPress, 0.1, 100, 100), button(kRelease, 0.12, 100, 100), button(kPress, 0.2, 120, 100),
                             button(kRelease, 0.22, 120, 100)},
                            0.2, 0.0);
    const auto slow = replay({button(kPress, 0.1), button(kRelease, 0.12), button(kPress, 0.45), button(kRelease, 0.47)}, 0.2, 0.0);
    for (const auto* frames : {&far, &slow})
        for (const Frame& f : *frames) EXPECT_FALSE(f.batch.double_click[0]);
}

// Wheel latching: the pointer starts beside a knob at (500, 300)-(560, 360).
constexpr PixelRect kKnob{500, 300, 560, 360};

struct WheelTotals {
    double page = 0, widget = 0;
};
WheelTotals wheel_totals(const std::vector<InputEvent>& ev) {
    WheelTotals t;
    for (const Frame& f : replay(ev, 1 / 60.0, 0.0, kKnob)) {
        t.page += f.batch.page_dy;
        t.widget += f.batch.widget_dy;
    }
    return t;
}

TEST(WheelLatch, AGestureBegunOverThePageScrollsItWhateverPassesUnderThePointer) {
    // Twenty steps 50 ms apart; from the sixth on the page has carried a knob under the pointer.
    std::vector<InputEvent> ev;
    for (int i = 0; i < 20; ++i) ev.push_back(wheel(0.1 + i * 0.05, -1, 530, i < 5 ? 250 : 330));
    const WheelTotals t = wheel_totals(ev);
    EXPECT_EQ(t.page, -20);
    EXPECT_EQ(t.widget, 0);
}

TEST(WheelLatch, AGestureBegunOnAKnobTurnsItAndAPauseEndsTheLatch) {
    std::vector<InputEvent> ev;
    for (int i = 0; i < 6; ++i) ev.push_back(wheel(0.1 + i * 0.05, 1, 530, i < 3 ? 330 : 380));  // leaves the knob
    for (int i = 0; i < 4; ++i) ev.push_back(wheel(1.5 + i * 0.05, 1, 530, 380));              // after a pause, beside it
    const WheelTotals t = wheel_totals(ev);
    EXPECT_EQ(t.widget, 6);
    EXPECT_EQ(t.page, 4);
}

}  // namespace
}  // namespace tessaphon::ui
