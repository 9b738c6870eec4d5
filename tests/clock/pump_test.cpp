// Pump beats: duck depth, beat spacing, restore when switched off.
#include "clock/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaphon {
namespace {

// Steps the pump scheduler through time one 128-frame block at a time and checks the gain
// operations it queues. A beat consists of two operations, a fast duck followed by a slower return
// to 1.0, and the beats lie on a grid that starts 0.02 s after the pump does. ClockState carries
// that grid and the running flag from call to call, so tests that run twice on one state see the
// change from on to off or a jump in time.
constexpr double kBlock = 128.0 / 48000.0;

std::vector<ClockOp> run(ClockState& cs, double from, double to, double amount, double bpm, std::string_view div) {
    std::vector<ClockOp> ops;
    for (double t0 = from; t0 < to; t0 += kBlock) {
        pump_schedule(cs, t0, amount, bpm, div);
        ops.insert(ops.end(), cs.ops.begin(), cs.ops.end());
        // The queue is emptied after each block; otherwise earlier operations would be copied
        // again and the queue would in time fill up and drop new ones.
        cs.ops.clear();
    }
    return ops;
}

struct PumpCase {
    std::string name;
    double amount;
    double bpm;
    std::string division;
    double duck;
    double period;
};

class PumpBeats : public ::testing::TestWithParam<PumpCase> {};

TEST_P(PumpBeats, DucksOnEveryBeatThenRecovers) {
    const auto& c = GetParam();
    ClockState cs;
    const auto ops = run(cs, 0.0, 4.0, c.amount, c.bpm, c.division);
    // Requires at least four beats, so the loop below cannot pass by having nothing to check.
    ASSERT_GE(ops.size(), 8u);
    ASSERT_EQ(ops.size() % 2, 0u);
    for (std::size_t i = 0; i < ops.size(); i += 2) {
        const double beat = 0.02 + c.period * static_cast<double>(i / 2);
        EXPECT_EQ(ops[i].kind, OpKind::PumpGain);
        EXPECT_NEAR(ops[i].value, c.duck, 1e-12);
        EXPECT_NEAR(ops[i].time, beat, 1e-9);
        EXPECT_DOUBLE_EQ(ops[i].tau, 0.004);
        EXPECT_DOUBLE_EQ(ops[i + 1].value, 1.0);
        EXPECT_NEAR(ops[i + 1].time, beat + 0.03, 1e-9);
        EXPECT_NEAR(ops[i + 1].tau, 0.22 * c.period, 1e-12);
    }
    // The last duck may lie beyond the end of the run because beats are queued ahead, but by less
    // than 0.12 s.
    EXPECT_LT(ops[ops.size() - 2].time, 4.0 + 0.12);
}

// The duck level is 1 - 0.85 * amount / 100, so an amount of 50 gives 0.575.
INSTANTIATE_TEST_SUITE_P(Pump, PumpBeats,
                         ::testing::Values(PumpCase{"full_quarter", 100, 120, "1/4", 0.15, 0.5},
                                           PumpCase{"half_eighth", 50, 120, "1/8", 0.575, 0.25},
                                           PumpCase{"other_division_is_quarter", 100, 90, "1/16", 0.15, 60.0 / 90}),
                         [](const auto& info) { return info.param.name; });

TEST(Pump, OffRestoresUnityOnceWith50msGlide) {
    ClockState cs;
    run(cs, 0.0, 1.0, 100, 120, "1/4");
    const auto ops = run(cs, 1.0, 2.0, 0, 120, "1/4");
    // One operation over some 375 blocks: the restore belongs to the switch from running to off
    // and is not repeated while the amount stays 0.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_DOUBLE_EQ(ops[0].value, 1.0);
    EXPECT_DOUBLE_EQ(ops[0].tau, 0.05);
    EXPECT_NEAR(ops[0].time, 1.0, kBlock);
    EXPECT_FALSE(cs.pump_running);
}

TEST(Pump, NeverRunningQueuesNothing) {
    ClockState cs;
    EXPECT_TRUE(run(cs, 0.0, 1.0, 0, 120, "1/4").empty());
}

TEST(Pump, BeatsInThePastSkipAheadOnTheGrid) {
    ClockState cs;
    run(cs, 0.0, 0.01, 100, 120, "1/4");  // first beat at 0.02
    const auto ops = run(cs, 10.0, 10.01, 100, 120, "1/4");
    ASSERT_FALSE(ops.empty());
    // 10.02 is 0.02 + 20 * 0.5; the beats missed during the jump are not queued late.
    EXPECT_NEAR(ops[0].time, 10.02, 1e-9);
}

TEST(Pump, ExtremeTempoIsBoundedPerBlock) {
    ClockState cs;
    // A beat lasts 30 ns here, so millions would fit in the time scheduled ahead; the call must
    // still return.
    pump_schedule(cs, 0.0, 100, 1e9, "1/8");
    EXPECT_LE(cs.ops.size(), ClockState::kOpCapacity);
    EXPECT_FALSE(cs.ops.empty());
}

}  // namespace
}  // namespace tessaphon
