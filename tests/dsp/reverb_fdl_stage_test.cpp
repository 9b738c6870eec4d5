// One frequency-domain stage of the reverb against direct convolution with its stretch of the IR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/reverb/fdl_stage.h"

namespace tessaphon {
namespace {

struct StageCase {
    const char* name;
    std::size_t block, offset, max_partitions, ir_length;
};

// n values uniform in [-scale, scale].
std::vector<float> noise(std::mt19937& rng, std::size_t n, float scale = 1.0f) {
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// A stage of case c playing `gain` times a random stereo IR from set `set`.
struct StageUnderTest {
    std::vector<float> h_l, h_r;
    float gain;
    FdlStage stage;

    StageUnderTest(const StageCase& c, std::mt19937& rng, std::size_t set, float g)
        : h_l(noise(rng, c.ir_length)), h_r(noise(rng, c.ir_length)), gain(g),
          stage(c.block, c.offset, c.max_partitions) {
        FftPlan plan(2 * c.block);
        FftBuffer work(2 * c.block);
        stage.prepare(set, h_l.data(), h_r.data(), c.ir_length, gain, plan, work);
        stage.activate(set);
    }

    // Runs x through the stage and returns the largest difference, sample for sample, from
    // gain times the sum over lags in [offset, ir_length) of h[lag] x[t - lag] (x alone counts).
    double worst_deviation(const StageCase& c, const std::vector<float>& x_l, const std::vector<float>& x_r) {
        const std::size_t last_lag = std::min(c.ir_length, c.offset + c.max_partitions * c.block);
        double worst = 0.0;
        for (std::size_t t = 0; t < x_l.size(); ++t) {
            float out_l = 0.0f, out_r = 0.0f;
            stage.process(x_l[t], x_r[t], out_l, out_r);
            double want_l = 0.0, want_r = 0.0;
            for (std::size_t lag = c.offset; lag < last_lag && lag <= t; ++lag) {
                want_l += gain * h_l[lag] * x_l[t - lag];
                want_r += gain * h_r[lag] * x_r[t - lag];
            }
            worst = std::max({worst, std::fabs(out_l - want_l), std::fabs(out_r - want_r)});
        }
        return worst;
    }
};

class FdlStageConvolves : public ::testing::TestWithParam<StageCase> {};

// The stage's output is sum over lags in [offset, ir_length) of h[lag] x[t - lag], sample for
// sample, whether its work runs at the block boundary or spread over the following block.
TEST_P(FdlStageConvolves, LikeDirectConvolutionOverItsLags) {
    const StageCase c = GetParam();
    std::mt19937 rng(7);
    StageUnderTest s(c, rng, 1, 0.5f);
    const std::size_t frames = c.offset + c.max_partitions * c.block + 3 * c.block + 77;
    const std::vector<float> x_l = noise(rng, frames), x_r = noise(rng, frames);
    // Sums of up to a few thousand unit-size terms in single precision.
    EXPECT_LT(s.worst_deviation(c, x_l, x_r), 2e-4);
}

// A clear in the middle of a block (stale input in the ring, a block of output under way): from
// then on the output is the convolution of the later input alone, sample for sample.
TEST_P(FdlStageConvolves, AfterAClearOnlyLaterInputCounts) {
    const StageCase c = GetParam();
    std::mt19937 rng(8);
    StageUnderTest s(c, rng, 0, 1.0f);
    const std::size_t before = c.offset + c.max_partitions * c.block + c.block / 2 + 3;
    const std::vector<float> loud_l = noise(rng, before, 50.0f), loud_r = noise(rng, before, 50.0f);
    float l = 0.0f, r = 0.0f;
    for (std::size_t t = 0; t < before; ++t) s.stage.process(loud_l[t], loud_r[t], l, r);
    s.stage.clear_history();

    const std::size_t frames = c.offset + c.max_partitions * c.block + 2 * c.block;
    const std::vector<float> x_l = noise(rng, frames), x_r = noise(rng, frames);
    EXPECT_LT(s.worst_deviation(c, x_l, x_r), 4e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, FdlStageConvolves,
    ::testing::Values(StageCase{"at_boundary", 128, 128, 5, 128 + 4 * 128 + 50},
                      StageCase{"with_slack", 1024, 2048, 3, 2048 + 2 * 1024 + 300},
                      StageCase{"slack_one_tick", 128, 256, 4, 256 + 4 * 128},
                      // 16 slices: the transforms run a slice after the boundary and before the next
                      StageCase{"slack_sixteen_slices", 2048, 4096, 2, 4096 + 2 * 2048},
                      StageCase{"ir_longer_than_room", 256, 512, 2, 4000},
                      StageCase{"ir_ends_before_offset", 256, 512, 2, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FdlStage, ClearHistoryForgetsEarlierInput) {
    std::vector<float> h(2048 + 1024, 0.25f);
    FdlStage stage(1024, 2048, 1);
    FftPlan plan(2048);
    FftBuffer work(2048);
    stage.prepare(0, h.data(), h.data(), h.size(), 1.0f, plan, work);
    stage.activate(0);
    float l = 0.0f, r = 0.0f;
    for (int i = 0; i < 1500; ++i) stage.process(1.0f, 1.0f, l, r);
    stage.clear_history();
    for (int i = 0; i < 5000; ++i) {
        float out_l = 0.0f, out_r = 0.0f;
        stage.process(0.0f, 0.0f, out_l, out_r);
        ASSERT_EQ(out_l, 0.0f) << i;
        ASSERT_EQ(out_r, 0.0f) << i;
    }
}

}  // namespace
}  // namespace tessaphon
