// Dropping future events and reading a Param for a whole block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "params/param_block.h"

namespace tessaphon {
namespace {

// The cutoff is inclusive: the target event at exactly 3.0 goes along with the step at 4.0, which
// leaves two events. The ramp runs from 2 at 1 s to 4 at 2 s, so it reads 3 at 1.5 s, and its end
// value holds afterwards.
TEST(ParamDropFrom, KeepsThePastAndForgetsTheFuture) {
    Param p(1.0);
    p.set_value_at(2.0, 1.0);
    p.linear_ramp_to(4.0, 2.0);
    p.set_target_at(0.0, 3.0, 0.5);
    p.set_value_at(9.0, 4.0);
    p.drop_from(3.0);
    EXPECT_DOUBLE_EQ(p.eval(0.5), 1.0);
    EXPECT_DOUBLE_EQ(p.eval(1.5), 3.0);
    EXPECT_DOUBLE_EQ(p.eval(2.5), 4.0);
    EXPECT_DOUBLE_EQ(p.eval(3.5), 4.0);
    EXPECT_DOUBLE_EQ(p.eval(5.0), 4.0);
    ASSERT_EQ(p.events().size(), 2u);
}

TEST(ParamDropFrom, KeepsTheValueAlreadyFoldedIn) {
    // Play through enough events that the Param compacts its past.
    Param p(0.0);
    for (int i = 0; i < 30; ++i) p.set_value_at(i, i * 0.1);
    for (int i = 0; i < 30; ++i) p.value_at(i * 0.1 + 0.05);
    // The ramp is added and dropped again, so the value that remains must be the 29 set at 2.9 s,
    // even where that step is no longer in the list.
    p.linear_ramp_to(100.0, 4.0);
    p.drop_from(3.5);
    EXPECT_DOUBLE_EQ(p.eval(2.95), 29.0);
    EXPECT_DOUBLE_EQ(p.eval(10.0), 29.0);
    EXPECT_DOUBLE_EQ(p.value_at(3.0), 29.0);
}

// An event before the cutoff keeps its curve beyond it. From 0.5 towards 1, one time constant
// leaves e^-1 of the gap, so the read at 0.1 s gives about 0.816.
TEST(ParamDropFrom, NothingToDropChangesNothing) {
    Param p(0.5);
    p.set_target_at(1.0, 0.0, 0.1);
    p.drop_from(1.0);
    EXPECT_NEAR(p.eval(0.1), 1.0 - 0.5 * std::exp(-1.0), 1e-12);
}

struct FlatCase {
    const char* name;
    void (*schedule)(Param&);
    double t0, t_last;
    bool flat;
};

class FlatThrough : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatThrough, DetectsValuesThatCannotMoveInTheBlock) {
    const FlatCase c = GetParam();
    Param p(0.0);
    c.schedule(p);
    const double v0 = p.value_at(c.t0);
    EXPECT_EQ(flat_through(p, c.t0, c.t_last), c.flat);
    if (c.flat) {
        // Equality is exact because a flat block is one whose every frame equals the value at its
        // start; a tolerance would let a slow creep pass.
        EXPECT_EQ(p.eval(c.t_last), v0);
        EXPECT_EQ(p.eval((c.t0 + c.t_last) / 2), v0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatThrough,
    ::testing::Values(
        FlatCase{"no_events", [](Param&) {}, 0.0, 1.0, true},
        FlatCase{"set_value_passed", [](Param& p) { p.set_value_at(3.0, 0.5); }, 1.0, 2.0, true},
        FlatCase{"set_value_inside", [](Param& p) { p.set_value_at(3.0, 1.5); }, 1.0, 2.0, false},
        FlatCase{"set_value_after", [](Param& p) { p.set_value_at(3.0, 2.5); }, 1.0, 2.0, true},
        FlatCase{"ramp_under_way", [](Param& p) { p.set_value_at(0.0, 0.0); p.linear_ramp_to(1.0, 5.0); }, 1.0, 2.0,
                 false},
        FlatCase{"ramp_finished", [](Param& p) { p.set_value_at(0.0, 0.0); p.linear_ramp_to(1.0, 0.5); }, 1.0, 2.0,
                 true},
        FlatCase{"target_moving", [](Param& p) { p.set_target_at(1.0, 0.0, 0.1); }, 1.0, 2.0, false},
        FlatCase{"target_settled", [](Param& p) { p.set_target_at(1.0, 0.0, 0.01); }, 1.0, 2.0, true},
        FlatCase{"target_jump", [](Param& p) { p.set_target_at(1.0, 0.0, 0.0); }, 1.0, 2.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    const char* name;
    void (*schedule)(Param&);
};

class FillParam : public ::testing::TestWithParam<FillCase> {};

// Whole-run shortcuts (flat, ramp, set-target) agree with reading frame by
// frame, across runs that start, end and cross events.
TEST_P(FillParam, MatchesValueAtFrameByFrame) {
    // Reading with value_at advances a Param, so each way of reading gets its own copy of the same
    // schedule.
    Param a(0.0), b(0.0);
    GetParam().schedule(a);
    GetParam().schedule(b);
    const double dt = 1.0 / 48000.0;
    double out[100];
    for (std::size_t first = 0; first < 2000; first += 100) {
        fill_param(a, 0.0, dt, first, 100, out);
        for (std::size_t i = 0; i < 100; ++i) {
            const double expected = b.value_at((first + i) * dt);
            ASSERT_NEAR(out[i], expected, 1e-12 * std::fabs(expected) + 1e-15) << first + i;
        }
    }
    // After the last run both copies must also be in step for the next frame.
    EXPECT_EQ(a.value_at(2000 * dt), b.value_at(2000 * dt));
}

// At 48 kHz the envelope's ramp ends at frame 240 and its hold falls at frame 1440, both inside a
// run of 100. The steps lie 96 frames apart, starting 4.8 frames in, so they land between frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillParam,
    ::testing::Values(
        FillCase{"envelope",
                 [](Param& p) {
                     p.set_value_at(0.0001, 0.0);
                     p.linear_ramp_to(0.32, 0.005);
                     p.set_target_at(0.1, 0.005, 0.01);
                     p.cancel_and_hold(0.03);
                     p.set_target_at(0.0001, 0.03, 0.004);
                 }},
        FillCase{"short_target_settles_mid_run", [](Param& p) { p.set_target_at(1.0, 0.001, 0.00002); }},
        FillCase{"ramp_over_many_runs", [](Param& p) { p.linear_ramp_to(5.0, 0.04); }},
        FillCase{"steps", [](Param& p) {
                     for (int i = 0; i < 20; ++i) p.set_value_at(i, i * 0.002 + 0.0001);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
