// Svf: the same responses as the cookbook Biquad (coefficients and measured), the cutoff ceiling
// below Nyquist, and bounded output when the design jumps every block under heavy modulation.
#include "dsp/svf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "dsp/biquad.h"

namespace tessaphon {
namespace {

constexpr double kFs = 48000.0;

struct ResponseCase {
    const char* name;
    BiquadKind kind;
    double freq_hz;
    double q;  // dB for low-/high-pass, plain for band-pass
};

class SvfResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(SvfResponse, EqualsTheBiquadDesignAndRunsIt) {
    const ResponseCase c = GetParam();
    Svf svf(kFs);
    svf.set(c.kind, c.freq_hz, c.q);
    Biquad bq(kFs);
    bq.set(c.kind, c.freq_hz, c.q);
    EXPECT_NEAR(svf.b0(), bq.b0(), 1e-12);
    EXPECT_NEAR(svf.b1(), bq.b1(), 1e-12);
    EXPECT_NEAR(svf.b2(), bq.b2(), 1e-12);
    EXPECT_NEAR(svf.a1(), bq.a1(), 1e-12);
    EXPECT_NEAR(svf.a2(), bq.a2(), 1e-12);

    // The running filter has that response: steady-state sine gain by least squares.
    for (double f : {c.freq_hz * 0.5, c.freq_hz, c.freq_hz * 1.7}) {
        Svf run = svf;
        const double w = 2.0 * std::numbers::pi * f / kFs;
        double ss = 0, sc = 0, ys = 0, yc = 0;
        for (int i = 0; i < 96000; ++i) {
            const double y = run.tick_flush(std::sin(w * i));
            if (i < 48000) continue;
            ss += std::sin(w * i) * std::sin(w * i);
            sc += std::cos(w * i) * std::cos(w * i);
            ys += y * std::sin(w * i);
            yc += y * std::cos(w * i);
        }
        EXPECT_NEAR(std::hypot(ys / ss, yc / sc), bq.magnitude(f), 1e-3 * std::max(1.0, bq.magnitude(f))) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, SvfResponse,
    ::testing::Values(ResponseCase{"lowpass_flat", BiquadKind::lowpass, 1000.0, -3.0},
                      ResponseCase{"lowpass_resonant", BiquadKind::lowpass, 2500.0, 24.0},
                      ResponseCase{"lowpass_high", BiquadKind::lowpass, 15000.0, 6.0},
                      ResponseCase{"highpass", BiquadKind::highpass, 800.0, 6.0},
                      ResponseCase{"bandpass", BiquadKind::bandpass, 3000.0, 4.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SvfCeiling, CutoffStaysBelowNyquistAndBadValuesGoToTheTop) {
    Svf top(kFs);
    top.set(BiquadKind::lowpass, Svf::kMaxCutoffRatio * kFs, 24.0);
    for (double f : {kFs * 0.5, kFs, 1e9, std::nan(""), static_cast<double>(INFINITY)}) {
        Svf s(kFs);
        s.set(BiquadKind::lowpass, f, 24.0);
        EXPECT_DOUBLE_EQ(s.a1(), top.a1()) << f;
        EXPECT_DOUBLE_EQ(s.a2(), top.a2()) << f;
        // Poles strictly inside the unit circle (a2 is their squared radius).
        EXPECT_LT(s.a2(), 0.999) << f;
    }
}

// The cutoff jumps between extremes once per block (and on every sample) at the highest
// resonance the controls allow, fed with a full-scale square: the state must stay bounded.
struct JumpCase {
    const char* name;
    int period;  // samples between design changes
    BiquadKind kind;
};

class SvfModulation : public ::testing::TestWithParam<JumpCase> {};

TEST_P(SvfModulation, JumpingDesignStaysBounded) {
    const JumpCase c = GetParam();
    Svf s(kFs);
    std::uint64_t rng = 12345;
    double peak = 0.0;
    for (int i = 0; i < 10 * 48000; ++i) {
        if (i % c.period == 0) {
            rng = rng * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = static_cast<double>(rng >> 11) * 0x1.0p-53;
            // 20 Hz .. past Nyquist (clamped), log spread; half the changes hit the very top.
            const double f = u < 0.5 ? 1e6 : 20.0 * std::pow(2.0, 20.0 * u);
            s.set(c.kind, f, c.kind == BiquadKind::bandpass ? 30.0 : 24.0);
        }
        const double x = (i / 160) % 2 == 0 ? 1.0 : -1.0;
        const double y = s.tick_flush(x);
        ASSERT_TRUE(std::isfinite(y)) << i;
        peak = std::max(peak, std::fabs(y));
    }
    // A 24 dB resonance can ring a full-scale input up by about 16x; nothing near the
    // thousands a direct-form filter reaches under the same schedule.
    EXPECT_LT(peak, 40.0);
}

INSTANTIATE_TEST_SUITE_P(Schedules, SvfModulation,
                         ::testing::Values(JumpCase{"per_block_lowpass", 128, BiquadKind::lowpass},
                                           JumpCase{"per_sample_lowpass", 1, BiquadKind::lowpass},
                                           JumpCase{"per_block_highpass", 128, BiquadKind::highpass},
                                           JumpCase{"per_block_bandpass", 128, BiquadKind::bandpass}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SvfState, ClearsAndReportsNonFiniteState) {
    Svf s(kFs);
    s.set(BiquadKind::lowpass, 1000.0, 0.0);
    s.tick_flush(std::nan(""));
    EXPECT_FALSE(s.state_finite());
    s.clear();
    EXPECT_TRUE(s.state_finite());
    EXPECT_EQ(s.tick_flush(0.0), 0.0);
}

}  // namespace
}  // namespace tessaphon
