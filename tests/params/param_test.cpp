/*
 * Checks a value that changes over time through scheduled steps, ramps and exponential approaches.
 * A table of curves is compared with closed-form results, once through eval and once through
 * value_at. The later tests mix writes and reads, because value_at moves a read position forward
 * and lets events behind it be folded into a base value. There a second Param with a large
 * capacity, read through eval, often serves as the reference. Storage growth is detected by
 * comparing the address of the event list before and after.
 */
#include "params/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

// The times in expect must ascend, because the same list is also walked with value_at, which reads
// forward.
struct CurveCase {
    std::string name;
    std::function<void(Param&)> script;
    double initial;
    std::vector<std::pair<double, double>> expect;  // (time, value)
};

class ParamCurve : public ::testing::TestWithParam<CurveCase> {};

// Every curve is checked three ways: eval, value_at walking forward, and the two agreeing.
TEST_P(ParamCurve, EvalAndValueAtFollowTheClosedForm) {
    const CurveCase& c = GetParam();
    Param p(c.initial);
    c.script(p);
    // All eval checks come before the first value_at, while the schedule is still as the script
    // wrote it.
    for (auto [t, v] : c.expect) EXPECT_NEAR(p.eval(t), v, 1e-12) << "eval at t=" << t;
    for (auto [t, v] : c.expect) EXPECT_NEAR(p.value_at(t), v, 1e-12) << "value_at at t=" << t;
}

// The part of the way covered after one time constant, about 0.632. SetTargetApproach starts at
// 2.0 with a constant of 0.5, so it reaches this at 2.5.
const double kE1 = 1.0 - std::exp(-1.0);

INSTANTIATE_TEST_SUITE_P(
    Curves, ParamCurve,
    ::testing::Values(
        CurveCase{"FreshHoldsInitial", [](Param&) {}, 0.8, {{-5, 0.8}, {0, 0.8}, {1e6, 0.8}}},
        CurveCase{"SetTargetApproach",
                  [](Param& p) { p.set_target_at(1.0, 2.0, 0.5); },
                  0.0,
                  {{1.0, 0.0}, {2.0, 0.0}, {2.5, kE1}, {3.0, 1.0 - std::exp(-2.0)}}},
        CurveCase{"SetTargetTauZeroJumps",
                  [](Param& p) { p.set_target_at(3.0, 1.0, 0.0); },
                  0.0,
                  {{0.5, 0.0}, {1.0, 3.0}, {2.0, 3.0}}},
        CurveCase{"EqualTimesKeepInsertionOrder",
                  [](Param& p) {
                      // Of two steps at the same time the one added last wins, so the value from
                      // 1.0 on is 2.
                      p.set_value_at(1.0, 1.0);
                      p.set_value_at(2.0, 1.0);
                  },
                  0.0,
                  {{0.5, 0.0}, {1.0, 2.0}, {5.0, 2.0}}},
        CurveCase{"RampAfterSetValue",
                  [](Param& p) {
                      p.set_value_at(0.0, 1.0);
                      p.linear_ramp_to(1.0, 3.0);
                  },
                  0.5,
                  {{0.5, 0.5}, {1.0, 0.0}, {2.0, 0.5}, {3.0, 1.0}, {9.0, 1.0}}},
        CurveCase{"CancelDuringRampHoldsCutValue",
                  [](Param& p) {
                      p.set_value_at(0.0, 1.0);
                      p.linear_ramp_to(1.0, 3.0);
                      // The ramp climbs from 0 at 1 s to 1 at 3 s, so at 2.5 s it has reached
                      // 0.75, and that value is held instead of the ramp's end.
                      p.cancel_and_hold(2.5);
                  },
                  0.0,
                  {{2.0, 0.5}, {2.5, 0.75}, {3.0, 0.75}, {10.0, 0.75}}},
        CurveCase{"RampAfterSetTargetStartsAtItsStart",
                  [](Param& p) {
                      p.set_value_at(0.0, 0.0);
                      p.set_target_at(1.0, 1.0, 0.5);
                      // The ramp starts from the time and value at which the target event began, 0
                      // at 1 s, and not from where its curve has got to. Halfway it therefore
                      // reads 1.0, on the straight line to 2 at 3 s.
                      p.linear_ramp_to(2.0, 3.0);
                  },
                  0.0,
                  {{1.0, 0.0}, {2.0, 1.0}, {3.0, 2.0}}}),
    [](const auto& info) { return info.param.name; });

TEST(Param, RampOnEmptyListStartsFromLastHeardValue) {
    Param p(0.0);
    p.set_target_at(0.2, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(p.value_at(4.0), 0.2);
    p.cancel_and_hold(4.0);  // keeps the jump, nothing after
    Param q(0.2);
    EXPECT_DOUBLE_EQ(q.value_at(4.0), 0.2);
    // With no event to start from, the ramp begins at the last time and value read, 0.2 at 4 s.
    // Halfway to 1.0 at 6 s it reads 0.6. Starting from time 0 would make the value jump.
    q.linear_ramp_to(1.0, 6.0);
    EXPECT_DOUBLE_EQ(q.base_time(), 4.0);
    EXPECT_DOUBLE_EQ(q.eval(4.0), 0.2);
    EXPECT_DOUBLE_EQ(q.eval(5.0), 0.6);
    EXPECT_DOUBLE_EQ(q.value_at(6.0), 1.0);
}

TEST(Param, CancelDuringSetTargetFreezesAndNextTargetStartsThere) {
    Param p(0.0);
    p.set_target_at(1.0, 0.0, 1.0);
    // Read before the cancel, as the curve is about to be cut here: one time constant towards 1
    // gives about 0.632.
    const double held = p.eval(1.0);
    p.cancel_and_hold(1.0);
    EXPECT_DOUBLE_EQ(p.eval(5.0), held);
    // The cut curve is closed by a step holding the reached value, which gives the next target a
    // fixed starting point.
    ASSERT_EQ(p.events().back().kind, EventKind::SetValue);
    p.set_target_at(0.0, 2.0, 0.5);
    EXPECT_NEAR(p.eval(2.5), held * std::exp(-1.0), 1e-12);
}

TEST(Param, CancelDropsLaterEvents) {
    Param p(0.0);
    p.set_value_at(1.0, 1.0);
    p.set_value_at(5.0, 3.0);
    p.cancel_and_hold(2.0);
    // Only the step at 1.0 stays. Nothing was moving at the cut, so no extra holding event is
    // added.
    EXPECT_EQ(p.events().size(), 1u);
    EXPECT_DOUBLE_EQ(p.eval(4.0), 1.0);
}

TEST(Param, CompactionKeepsValuesAndListShort) {
    Param p(0.0);
    // Room for 1024 events and reads through eval alone keep the whole history here, so it shows
    // what the folded Param must still return.
    Param reference(0.0, 1024);
    for (int i = 0; i < 40; ++i) {
        const double t = i * 0.1;
        p.set_target_at(i % 3, t, 0.03);
        reference.set_target_at(i % 3, t, 0.03);
    }
    for (int step = 0; step <= 500; ++step) {
        const double t = step * 0.01;
        ASSERT_NEAR(p.value_at(t), reference.eval(t), 1e-12) << "t=" << t;
    }
    // The walk has passed all 40 events by now, so without folding the cursor and the list would
    // both have kept on growing.
    EXPECT_LE(p.cursor(), 13u);
    EXPECT_LT(p.events().size(), 40u);
}

TEST(Param, ValueAtAgreesWithEvalAfterLateInsertion) {
    Param p(0.0);
    p.set_target_at(1.0, 0.0, 0.1);
    for (int i = 0; i < 100; ++i) p.value_at(i * 0.01);
    // These events arrive after value_at has already read up to 0.99, so the forward walk must
    // notice additions that come later than its position.
    p.set_target_at(-1.0, 1.5, 0.2);
    p.linear_ramp_to(0.5, 2.5);
    for (int i = 100; i < 400; ++i) {
        const double t = i * 0.01;
        ASSERT_DOUBLE_EQ(p.value_at(t), p.eval(t)) << "t=" << t;
    }
}

TEST(Param, ManyWritesBetweenReadsDoNotGrowTheList) {
    // A burst of edits in one block (e.g. a backlog of commands after a stall) lands
    // between two reads; the heard past makes room for it.
    Param p(0.0, 64);
    Param reference(0.0, 1024);
    // A list that had to grow would move to new storage, so an unchanged address shows that no
    // allocation took place.
    const auto* storage = p.events().data();
    double t = 0.0;
    for (int burst = 0; burst < 20; ++burst) {
        // Seventy events share one time and exceed the 64 places. Only the last of them, with
        // target 4, shapes the curve from then on, but it must start from the value the previous
        // burst had reached.
        for (int i = 0; i < 70; ++i) {
            p.set_target_at(i % 5, t, 0.01);
            reference.set_target_at(i % 5, t, 0.01);
        }
        ASSERT_DOUBLE_EQ(p.value_at(t), reference.eval(t)) << "burst " << burst;
        t += 128.0 / 48000.0;
    }
    EXPECT_EQ(p.events().data(), storage);
    EXPECT_DOUBLE_EQ(p.value_at(t + 1.0), reference.eval(t + 1.0));
}

TEST(Param, WritesIntoTheHeardPastFoldIntoTheBase) {
    // Events no later than the last time read are history: a full list folds them
    // away instead of growing, even though no read happened since they were written.
    Param p(0.0, 16);
    Param reference(0.0, 1024);
    const auto* storage = p.events().data();
    // Reading at 10.0 first makes every write below, the last at 9.9, part of the past. The final
    // read must then give the last step, 99.
    p.value_at(10.0);
    for (int i = 0; i < 100; ++i) {
        p.set_value_at(i, i * 0.1);
        reference.set_value_at(i, i * 0.1);
    }
    EXPECT_EQ(p.events().data(), storage);
    EXPECT_DOUBLE_EQ(p.value_at(10.5), reference.eval(10.5));
}

TEST(Param, AValueNobodyReadsNeverGrowsTheList) {
    // Drift writes the levels of operators a routing leaves unused every 0.4 s for as long as a
    // note holds; with no reads there is no heard past to fold, yet the list must not grow.
    Param p(0.0, 16);
    const auto* storage = p.events().data();
    for (int i = 0; i < 1000; ++i) p.set_value_at(i % 7, 0.4 * i);
    EXPECT_EQ(p.events().data(), storage);
    EXPECT_LE(p.events().size(), 16u);
    // The newest writes are kept exactly.
    EXPECT_DOUBLE_EQ(p.eval(0.4 * 999 + 0.1), 999 % 7);
    EXPECT_DOUBLE_EQ(p.eval(0.4 * 998 + 0.1), 998 % 7);
}

TEST(Param, SteadyPlayDoesNotGrowTheList) {
    Param p(0.0, 16);
    const auto* storage = p.events().data();
    // Each write is followed by a read at the same time, so the past can be folded as play goes on
    // and 10000 events pass through 16 places. Only the storage is checked here.
    for (int i = 0; i < 10000; ++i) {
        const double t = i * 0.003;
        p.set_target_at(i % 2, t, 0.02);
        p.value_at(t);
    }
    EXPECT_EQ(p.events().data(), storage);
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

TEST(Param, ResetKeepsStorageAndForgetsHistory) {
    Param p(0.0, 16);
    const auto* storage = p.events().data();
    p.set_target_at(1.0, 0.0, 0.1);
    p.value_at(3.0);
    p.reset(0.25);
    EXPECT_TRUE(p.events().empty());
    EXPECT_EQ(p.events().data(), storage);
    // Reading at 0 after an earlier read at 3.0 shows that the read position went back as well,
    // not just the value.
    EXPECT_DOUBLE_EQ(p.value_at(0.0), 0.25);
    p.linear_ramp_to(1.25, 1.0);  // starts from the reset value at time 0
    EXPECT_DOUBLE_EQ(p.eval(0.5), 0.75);
}

}  // namespace
}  // namespace tessaphon
