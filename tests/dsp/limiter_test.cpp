// Limiter: transparency below the knee, stereo linking, the output ceiling for hot input, recovery.
#include "dsp/fx/limiter.h"
#include "dsp/fx/ceiling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(Limiter, KneeJoinsTheRatioSmoothly) {
    const Limiter lim(48000);
    EXPECT_NEAR(lim.knee_k(), 11.858, 0.01);
    EXPECT_NEAR(lim.level_at_threshold_db(), -6.43, 0.01);
    EXPECT_NEAR(lim.makeup(), 1.523, 0.001);
    // Continuous at both ends of the knee.
    EXPECT_NEAR(lim.curve(Limiter::kKneeStart * (1 + 1e-12)), Limiter::kKneeStart, 1e-9);
    EXPECT_NEAR(lim.curve(Limiter::kThreshold * (1 - 1e-12)), lim.curve(Limiter::kThreshold), 1e-9);
    // 12:1 above the threshold: 12 dB more input gives 1 dB more output.
    const double up = 20 * std::log10(lim.curve(2.0 * std::pow(10.0, 12.0 / 20)) / lim.curve(2.0));
    EXPECT_NEAR(up, 1.0, 1e-9);
}

TEST(Limiter, ReleasePolynomialPassesItsPoints) {
    const Limiter lim(48000);
    const double r = 0.2 * 48000;
    const double want[] = {0.09, 0.16, 0.42, 0.98};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(lim.release_samples(x), want[x] * r, 1e-6 * r) << x;
}

class LimiterQuiet : public ::testing::TestWithParam<double> {};

TEST_P(LimiterQuiet, PassesBelowTheKneeWithMakeupAndLookahead) {
    const double fs = GetParam();
    Limiter lim(fs);
    const std::size_t delay = std::min<std::size_t>(static_cast<std::size_t>(0.006 * fs), 1023);
    EXPECT_EQ(lim.lookahead(), delay);
    std::vector<double> in_l(6000), in_r(6000);
    for (std::size_t i = 0; i < in_l.size(); ++i) {
        in_l[i] = 0.39 * std::sin(2 * kPi * 440 * i / fs);   // just under -8 dBFS
        in_r[i] = -0.2 + 0.1 * std::cos(2 * kPi * 97 * i / fs);
    }
    for (std::size_t i = 0; i < in_l.size(); ++i) {
        const Stereo out = lim.process(in_l[i], in_r[i]);
        const double want_l = i >= delay ? lim.makeup() * in_l[i - delay] : 0.0;
        const double want_r = i >= delay ? lim.makeup() * in_r[i - delay] : 0.0;
        ASSERT_NEAR(out.left, want_l, 1e-14) << i;
        ASSERT_NEAR(out.right, want_r, 1e-14) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterQuiet, ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(Limiter, LeftOnlySpikeReducesBothChannelsEqually) {
    Limiter lim(48000);
    const std::size_t delay = lim.lookahead();
    double min_gain = 1.0;
    for (std::size_t i = 0; i < 12000; ++i) {
        const double l = (i >= 2000 && i < 2400) ? 1.0 : 0.05;  // full-scale burst on the left only
        const double r = 0.05;
        const Stereo out = lim.process(l, r);
        if (i < delay) continue;
        const double l_in = (i - delay >= 2000 && i - delay < 2400) ? 1.0 : 0.05;
        const double gain_l = out.left / (lim.makeup() * l_in);
        const double gain_r = out.right / (lim.makeup() * r);
        ASSERT_NEAR(gain_l, gain_r, 1e-12) << i;
        min_gain = std::min(min_gain, gain_r);
    }
    EXPECT_LT(min_gain, lim.curve(1.0) * 1.01);  // the quiet right channel was pulled down too
}

struct HotCase {
    const char* name;
    double amplitude;
    double freq;
};

class LimiterHot : public ::testing::TestWithParam<HotCase> {};

// Whatever arrives (suddenly, from silence), peaks stay within 1 dB of the static curve plus make-up
// (the gain relaxes between waveform peaks), and inputs up to +18 dBFS never exceed 0 dBFS.
TEST_P(LimiterHot, OutputStaysUnderTheCeiling) {
    const auto& c = GetParam();
    const double fs = 48000;
    Limiter lim(fs);
    const double ceiling = lim.makeup() * lim.curve(c.amplitude);
    double peak = 0.0, late_peak = 0.0;
    const int n = 24000;
    for (int i = 0; i < n; ++i) {
        const double x = i < 1000 ? 0.0 : c.amplitude * std::sin(2 * kPi * c.freq * i / fs);
        const Stereo out = lim.process(x, -0.5 * x);
        peak = std::max({peak, std::fabs(out.left), std::fabs(out.right)});
        if (i > n / 2) late_peak = std::max(late_peak, std::fabs(out.left));
    }
    EXPECT_LE(peak, ceiling * std::pow(10.0, 1.0 / 20));
    EXPECT_LE(peak, 1.0);
    EXPECT_GT(late_peak, ceiling * 0.9);  // limited, not squashed
}

INSTANTIATE_TEST_SUITE_P(Levels, LimiterHot,
                         ::testing::Values(HotCase{"unity_100hz", 1.0, 100}, HotCase{"plus6_1k", 2.0, 1000},
                                           HotCase{"plus12_50hz", 4.0, 50}, HotCase{"plus18_5k", 8.0, 5000},
                                           HotCase{"threshold_440", Limiter::kThreshold, 440}),
                         [](const auto& info) { return std::string(info.param.name); });

// Far past the range above, the 12:1 slope and make-up let steady peaks beyond full scale; the
// ceiling behind the limiter holds them at 1 and leaves everything at or below 1 untouched.
TEST(OutputCeiling, ClipsOnlyWhatTheLimiterLetsPastFullScale) {
    const double fs = 48000;
    Limiter lim(fs);
    double raw_peak = 0.0, peak = 0.0;
    for (int i = 0; i < 24000; ++i) {
        const double x = (i < 1000 ? 0.0 : 60.0) * std::sin(2 * kPi * 200 * i / fs);  // +35.6 dBFS
        const Stereo out = lim.process(x, x);
        const double y = output_ceiling(out.left);
        raw_peak = std::max(raw_peak, std::fabs(out.left));
        peak = std::max(peak, std::fabs(y));
        if (std::fabs(out.left) <= 1.0) {
            ASSERT_EQ(y, out.left) << i;
        }
    }
    EXPECT_GT(raw_peak, 1.0);
    EXPECT_EQ(peak, 1.0);
    EXPECT_EQ(output_ceiling(std::nan("")), 0.0);
    EXPECT_EQ(output_ceiling(-INFINITY), -1.0);
}

TEST(Limiter, RecoversInSilence) {
    const double fs = 48000;
    Limiter lim(fs);
    for (int i = 0; i < 4800; ++i) lim.process(4.0, 4.0);
    const double held = lim.applied_gain();
    EXPECT_LT(held, 0.3);
    double prev = held;
    int first_recovered = -1;
    for (int i = 0; i < static_cast<int>(1.5 * fs); ++i) {
        lim.process(0.0, 0.0);
        const double g = lim.applied_gain();
        // The target only approaches 1 asymptotically, so the last step may settle by a hair.
        ASSERT_GE(g, prev - 1e-9) << "gain fell during silence at " << i;
        prev = g;
        if (first_recovered < 0 && g > 0.999) first_recovered = i;
    }
    EXPECT_GT(first_recovered, static_cast<int>(0.02 * fs));  // a release, not a jump
    EXPECT_GT(first_recovered, 0);
    EXPECT_NEAR(prev, 1.0, 1e-6);
}

}  // namespace
}  // namespace tessaphon
