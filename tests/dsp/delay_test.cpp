// Delay: impulse timing (one-sample minimum, 2 s maximum, fractional reads), wet-only output,
// and the low-pass in the feedback path only.
#include "dsp/fx/delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

constexpr double kFs = 8000.0;

std::vector<Stereo> impulse_response(Delay& d, std::size_t n, double left = 1.0, double right = -0.5) {
    std::vector<Stereo> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double now = static_cast<double>(i) / kFs;
        out[i] = i == 0 ? d.process(now, left, right) : d.process(now, 0.0, 0.0);
    }
    return out;
}

struct TimeCase {
    const char* name;
    double time_s;
    std::size_t want_samples;
};

class DelayTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(DelayTime, ImpulseReturnsAfterClampedDelay) {
    const auto& c = GetParam();
    Delay d(kFs);
    d.time.set_value_at(c.time_s, 0.0);
    d.feedback.set_value_at(0.0, 0.0);
    d.mix.set_value_at(0.5, 0.0);
    const auto out = impulse_response(d, 2 * 16000 + 10);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double want_l = i == c.want_samples ? 0.5 : 0.0;
        ASSERT_NEAR(out[i].left, want_l, 1e-9) << "sample " << i;
        ASSERT_NEAR(out[i].right, -0.5 * want_l, 1e-9) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clamps, DelayTime,
    ::testing::Values(TimeCase{"zero_is_one_sample", 0.0, 1}, TimeCase{"tiny_is_one_sample", 1e-6, 1},
                      TimeCase{"negative_is_one_sample", -3.0, 1},
                      TimeCase{"nan_is_one_sample", std::numeric_limits<double>::quiet_NaN(), 1},
                      TimeCase{"quarter_second", 0.25, 2000}, TimeCase{"two_seconds", 2.0, 16000},
                      TimeCase{"above_two_is_two", 7.5, 16000},
                      TimeCase{"infinite_is_two", std::numeric_limits<double>::infinity(), 16000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Delay, FractionalTimeSplitsBetweenNeighbours) {
    Delay d(kFs);
    d.time.set_value_at(10.25 / kFs, 0.0);
    d.feedback.set_value_at(0.0, 0.0);
    d.mix.set_value_at(1.0, 0.0);
    const auto out = impulse_response(d, 20);
    EXPECT_NEAR(out[10].left, 0.75, 1e-9);
    EXPECT_NEAR(out[11].left, 0.25, 1e-9);
    EXPECT_NEAR(out[9].left + out[12].left, 0.0, 1e-12);
}

TEST(Delay, NoMixNoOutputAndNoDryPath) {
    Delay d(kFs);  // defaults: mix 0
    for (int i = 0; i < 4000; ++i) {
        const Stereo o = d.process(i / kFs, std::sin(i * 0.1), 0.3);
        ASSERT_EQ(o.left, 0.0);
        ASSERT_EQ(o.right, 0.0);
    }
}

// Echo k + 1 is echo k passed once more through the 3200 Hz low-pass and scaled by the feedback;
// the first echo leaves unfiltered.
TEST(Delay, EachRepeatIsOneFilterPassDarker) {
    const std::size_t gap = 400;
    const double fb = 0.6;
    Delay d(kFs);
    d.time.set_value_at(static_cast<double>(gap) / kFs, 0.0);
    d.feedback.set_value_at(fb, 0.0);
    d.mix.set_value_at(1.0, 0.0);
    const auto out = impulse_response(d, 12 * static_cast<std::size_t>(kFs));

    Biquad lp(kFs, BiquadKind::lowpass);
    lp.set(3200, 1.0);
    std::vector<double> echo(gap, 0.0);
    echo[0] = 1.0;
    for (int k = 1; k <= 3; ++k) {
        for (std::size_t n = 0; n < gap; ++n) ASSERT_NEAR(out[k * gap + n].left, echo[n], 1e-12) << k << ":" << n;
        // The next echo: this one filtered (its tail beyond the gap is negligible here) and scaled.
        std::vector<double> next(gap);
        for (std::size_t n = 0; n < gap; ++n) next[n] = fb * lp.tick(echo[n]);
        echo = next;
    }
}

class DelayFeedback : public ::testing::TestWithParam<double> {};

// The feedback filter peaks about 2 dB above unity, so the top of the feedback range must still
// decay at every frequency: a noise burst has to die away instead of building up.
TEST_P(DelayFeedback, StrongestFeedbackStillDecays) {
    const double fs = GetParam();
    Delay d(fs);
    EXPECT_LT(d.max_feedback(), 0.8);
    d.time.set_value_at(0.05, 0.0);
    d.feedback.set_value_at(0.855, 0.0);  // the largest feedback the engine sends
    d.mix.set_value_at(1.0, 0.0);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise;
    double early = 0.0, late = 0.0;
    const int n = static_cast<int>(12 * fs);
    for (int i = 0; i < n; ++i) {
        const double x = i < static_cast<int>(0.02 * fs) ? noise(rng) : 0.0;
        const Stereo o = d.process(i / fs, x, -x);
        if (i < static_cast<int>(0.5 * fs)) early = std::max(early, std::fabs(o.left));
        if (i > n - static_cast<int>(0.5 * fs)) late = std::max(late, std::fabs(o.left));
    }
    EXPECT_LT(late, 0.05 * early);
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayFeedback, ::testing::Values(8000.0, 48000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

}  // namespace
}  // namespace tessaphon
