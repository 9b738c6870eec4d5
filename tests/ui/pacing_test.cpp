// Frame pacing decisions, run against a virtual clock: frames capped at the refresh rate even
// without vsync, an idle window asleep, a hidden one drawing nothing.
#include <gtest/gtest.h>

#include "ui/app/pacing.h"

namespace tessaphon::ui {
namespace {

struct Counts {
    int frames = 0, drawn = 0;
};

// Runs the loop for `seconds` of virtual time; a frame costs 1 ms. `input_at` are input stamps.
Counts run(const FramePacer& pacer, double seconds, bool animating, bool hidden, std::vector<double> input_at = {}) {
    Counts c;
    PaceInputs in;
    in.animating = animating;
    in.hidden = hidden;
    std::size_t next_input = 0;
    for (double t = 0.0; t < seconds;) {
        in.now = t;
        while (next_input < input_at.size() && input_at[next_input] <= t) in.last_input = input_at[next_input++];
        const Pace p = pacer.next(in);
        if (p.frame) {
            ++c.frames;
            c.drawn += p.draw;
            in.last_frame = t;
            t += 0.001;
        } else {
            EXPECT_GT(p.wait_s, 0.0);
            // Input wakes the wait early.
            const double wake = t + p.wait_s;
            t = next_input < input_at.size() ? std::min(wake, input_at[next_input]) : wake;
        }
    }
    return c;
}

TEST(FramePacer, MovingContentIsDrawnAtTheRefreshRateAndNoFaster) {
    EXPECT_NEAR(run(FramePacer(60), 2.0, true, false).drawn, 120, 2);
    EXPECT_NEAR(run(FramePacer(144), 2.0, true, false).drawn, 288, 3);
    EXPECT_NEAR(run(FramePacer(0), 2.0, true, false).drawn, 120, 2);  // refresh unknown: 60
}

TEST(FramePacer, AnIdleWindowSleepsAndWakesForInput) {
    const FramePacer pacer(60);
    const Counts idle = run(pacer, 30.0, false, false);
    EXPECT_LE(idle.drawn, 4);  // a heartbeat every 10 s
    // A click at 12 s: drawn at once, then the window settles for a fraction of a second.
    const Counts woken = run(pacer, 30.0, false, false, {12.0});
    EXPECT_GT(woken.drawn, idle.drawn + 10);
    EXPECT_LT(woken.drawn, idle.drawn + 30);
}

TEST(FramePacer, AnIdleWindowWakesWhenAReadoutIsDue) {
    const FramePacer pacer(60);
    PaceInputs in;
    in.now = 20.0;
    in.last_frame = 19.9;
    in.next_deadline = 20.03;
    const Pace before = pacer.next(in);
    EXPECT_FALSE(before.frame);
    EXPECT_NEAR(before.wait_s, 0.03, 1e-9);
    in.now = 20.031;
    EXPECT_TRUE(pacer.next(in).frame);
}

TEST(FramePacer, AHiddenWindowDrawsNothingButKeepsTimedNotesGoing) {
    const FramePacer pacer(60);
    EXPECT_EQ(run(pacer, 10.0, false, true).frames, 0);
    const Counts moving = run(pacer, 10.0, true, true);
    EXPECT_EQ(moving.drawn, 0);
    EXPECT_NEAR(moving.frames, 200, 5);  // logic only, 20 per second
}

}  // namespace
}  // namespace tessaphon::ui
