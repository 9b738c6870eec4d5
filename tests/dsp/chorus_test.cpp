// Chorus: exact dry path at mix 0, the fixed doubler at depth 0, and the two taps' opposite swing,
// measured by feeding a ramp (linear interpolation reproduces a ramp exactly, so tap = t - delay).
#include "dsp/fx/chorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace tessaphon {
namespace {

TEST(Chorus, ZeroMixReturnsInputExactly) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    for (double depth : {0.0, 0.004, 0.008, 0.5}) {
        Chorus ch(44100);
        ch.depth.set_value_at(depth, 0.0);
        ch.rate.set_value_at(5.0, 0.0);
        for (int i = 0; i < 5000; ++i) {
            const double l = dist(rng), r = dist(rng);
            const Stereo o = ch.process(i / 44100.0, l, r);
            ASSERT_EQ(o.left, l);
            ASSERT_EQ(o.right, r);
        }
    }
}

TEST(Chorus, ZeroDepthIsAFixedDoublerOfTheMonoSum) {
    const double fs = 50000;  // 18 ms and 24 ms are whole samples here
    Chorus ch(fs);
    ch.depth.set_value_at(0.0, 0.0);
    ch.mix.set_value_at(0.7, 0.0);
    std::vector<double> left(4000);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = std::sin(0.013 * i) + (i % 7 == 0 ? 0.5 : 0.0);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const Stereo o = ch.process(i / fs, left[i], 0.0);  // left-only input
        const double wet_l = i >= 900 ? left[i - 900] / 2 : 0.0;
        const double wet_r = i >= 1200 ? left[i - 1200] / 2 : 0.0;
        ASSERT_NEAR(o.left, left[i] + 0.7 * wet_l, 1e-9) << i;
        ASSERT_NEAR(o.right, 0.7 * wet_r, 1e-9) << i;  // the mono sum reaches the right side
    }
}

// Blocks read the parameters once and turn the sine by rotation: the same output as per-sample
// reads and libm sines, within rounding, at a steady rate and across rate changes.
TEST(Chorus, BlocksSoundLikeSamples) {
    const double fs = 48000;
    Chorus blocks(fs), samples(fs);
    for (Chorus* ch : {&blocks, &samples}) {
        ch->mix.set_value_at(0.8, 0.0);
        ch->depth.set_value_at(0.006, 0.0);
        ch->rate.set_value_at(3.0, 0.0);
        ch->rate.set_target_at(7.0, 0.5, 0.05);  // glides, then settles
        ch->rate.set_value_at(0.4, 2.0 + 40.0 / fs);  // a jump inside a block
    }
    double worst = 0.0;
    for (std::size_t b = 0; b < 750; ++b) {  // 2 s in blocks of 128
        const double t0 = static_cast<double>(b * 128) / fs;
        blocks.begin_block(t0, t0 + 127.0 / fs);
        for (std::size_t i = 0; i < 128; ++i) {
            const double t = t0 + static_cast<double>(i) / fs;
            const double x = std::sin(0.01 * static_cast<double>(b * 128 + i));
            const Stereo a = blocks.process(t, x, -0.5 * x), want = samples.process(t, x, -0.5 * x);
            worst = std::max({worst, std::fabs(a.left - want.left), std::fabs(a.right - want.right)});
        }
    }
    EXPECT_LT(worst, 1e-12);
    EXPECT_EQ(blocks.phase(), samples.phase());
}

struct SwingCase {
    const char* name;
    double fs, rate_hz, depth_s;
};

class ChorusSwing : public ::testing::TestWithParam<SwingCase> {};

TEST_P(ChorusSwing, TapsSwingOppositeAroundTheirCentres) {
    const auto& c = GetParam();
    Chorus ch(c.fs);
    ch.rate.set_value_at(c.rate_hz, 0.0);
    ch.depth.set_value_at(c.depth_s, 0.0);
    ch.mix.set_value_at(1.0, 0.0);
    const int warm = static_cast<int>(0.1 * c.fs) + 2;
    double min_l = 1, max_l = 0, min_r = 1, max_r = 0;
    double phase = 0.0;
    for (int i = 0; i < static_cast<int>(2.0 * c.fs); ++i) {
        const double t = i;
        const Stereo o = ch.process(i / c.fs, t, t);  // mono sum is t
        phase += 2 * std::numbers::pi * c.rate_hz / c.fs;
        if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
        if (i < warm) continue;
        const double d_l = (t - (o.left - t)) / c.fs, d_r = (t - (o.right - t)) / c.fs;
        const double s = std::sin(phase);
        ASSERT_NEAR(d_l, std::clamp(0.018 + c.depth_s * s, 0.0, 0.1), 1e-9) << i;
        ASSERT_NEAR(d_r, std::clamp(0.024 - c.depth_s * s, 0.0, 0.1), 1e-9) << i;
        min_l = std::min(min_l, d_l); max_l = std::max(max_l, d_l);
        min_r = std::min(min_r, d_r); max_r = std::max(max_r, d_r);
    }
    if (c.depth_s <= 0.018) {  // unclamped: equal and opposite excursions
        EXPECT_NEAR(max_l - 0.018, 0.024 - min_r, 1e-6);  // left longest when right shortest
        EXPECT_NEAR(0.018 - min_l, max_r - 0.024, 1e-6);
        EXPECT_NEAR(max_l - 0.018, c.depth_s, 1e-3 * c.depth_s + 1e-7);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChorusSwing,
    ::testing::Values(SwingCase{"default_48k", 48000, 0.6, 0.004}, SwingCase{"deepest_44k", 44100, 3.0, 0.008},
                      SwingCase{"fast_8k", 8000, 9.5, 0.002}, SwingCase{"clamped_both_ends", 8000, 1.0, 0.2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Chorus, ClampedSwingReachesBothLimits) {
    const double fs = 8000;
    Chorus ch(fs);
    ch.rate.set_value_at(1.0, 0.0);
    ch.depth.set_value_at(0.2, 0.0);
    ch.mix.set_value_at(1.0, 0.0);
    double min_d = 1, max_d = 0;
    for (int i = 0; i < static_cast<int>(1.5 * fs); ++i) {
        const Stereo o = ch.process(i / fs, i, i);
        if (i < 1000) continue;
        const double d = (i - (o.left - i)) / fs;
        min_d = std::min(min_d, d);
        max_d = std::max(max_d, d);
    }
    EXPECT_NEAR(min_d, 0.0, 1e-9);  // zero delay: the sample just written
    EXPECT_NEAR(max_d, 0.1, 1e-9);  // the whole line, and no further
}

}  // namespace
}  // namespace tessaphon
