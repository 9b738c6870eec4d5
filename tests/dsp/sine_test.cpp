// Fast sine, frac, polyBLEP edges and wave names.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "dsp/voice/wave.h"

namespace tessaphon {
namespace {

// Checks the oscillator's phase helpers against known values, with phase counted in cycles rather
// than radians. The sine is compared with the standard library, and the wrap to one cycle with
// hand-worked cases. Parameterised cases then sample each waveform jump on both sides, and the
// last tests pin down the triangle and the fallback to sine.
TEST(SinCycles, MatchesStdSinOverManyCycles) {
    // Dense sweep over +-40 cycles, plus the fold points of the quarter-wave reduction.
    double worst = 0.0;
    for (int i = -400000; i <= 400000; ++i) {
        // The small offset keeps samples off round phases: i = 2500 gives 0.250003, not 0.25, so
        // the exact quarter points need the separate list below.
        const double phase = i * 1.0e-4 + 0.3e-5;
        worst = std::max(worst, std::fabs(sin_cycles(phase) - std::sin(2.0 * std::numbers::pi * phase)));
    }
    for (double phase : {0.0, 0.25, 0.5, 0.75, 1.0, -0.25, -0.5, -0.75, 0.2499999999, 0.7500000001})
        worst = std::max(worst, std::fabs(sin_cycles(phase) - std::sin(2.0 * std::numbers::pi * phase)));
    EXPECT_LT(worst, 1e-9);
}

TEST(SinCycles, ExactAtZeroAndOddSymmetric) {
    EXPECT_EQ(sin_cycles(0.0), 0.0);
    // Exact equality is stricter than libm, where the sine of a rounded pi comes out near 1.2e-16
    // instead of zero.
    EXPECT_EQ(sin_cycles(0.5), 0.0);
    for (double p : {0.013, 0.2, 0.37, 0.61, 3.9})
        EXPECT_DOUBLE_EQ(sin_cycles(-p), -sin_cycles(p));
}

TEST(Frac, WrapsIntoUnitInterval) {
    struct Case { double in, out; };
    // Negative input must wrap upwards: -0.25 gives 0.75, where std::fmod would return -0.25.
    // Whole numbers give 0, so 1 is excluded.
    for (const Case c : {Case{0.25, 0.25}, Case{3.75, 0.75}, Case{-0.25, 0.75}, Case{-3.5, 0.5}, Case{2.0, 0.0}})
        EXPECT_DOUBLE_EQ(frac(c.in), c.out) << c.in;
}

struct EdgeCase {
    const char* name;
    std::uint8_t wave;
    double edge;  // phase of the jump
    double s;     // band-limiting width
};

class BandLimitedEdge : public ::testing::TestWithParam<EdgeCase> {};

// The correction closes the jump: both sides of the edge meet at the same
// value, and half a width away from any edge the naive shape is untouched.
TEST_P(BandLimitedEdge, JumpIsSmoothedAndFarFieldUntouched) {
    const EdgeCase c = GetParam();
    const double eps = 1e-12;
    // Adding 1 before wrapping keeps the phase in range: edge 0 gives just under 1, edge 0.5 just
    // under 0.5.
    const double before = wave_value(c.wave, frac(c.edge - eps + 1.0), c.s);
    const double after = wave_value(c.wave, c.edge + eps, c.s);
    EXPECT_NEAR(before, after, 1e-9);

    // A quarter cycle clears even the widest case, 0.2, and for the square lies midway between its
    // two jumps.
    const double far = frac(c.edge + 0.25);
    const double naive = c.wave == kWaveSaw ? 2.0 * far - 1.0 : (far < 0.5 ? 1.0 : -1.0);
    EXPECT_DOUBLE_EQ(wave_value(c.wave, far, c.s), naive);
}

INSTANTIATE_TEST_SUITE_P(Waves, BandLimitedEdge,
                         ::testing::Values(EdgeCase{"saw_narrow", kWaveSaw, 0.0, 0.01},
                                           EdgeCase{"saw_wide", kWaveSaw, 0.0, 0.2},
                                           EdgeCase{"square_rise", kWaveSquare, 0.0, 0.05},
                                           EdgeCase{"square_fall", kWaveSquare, 0.5, 0.05}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveValue, TriangleAndUnknownCodes) {
    EXPECT_DOUBLE_EQ(wave_value(kWaveTriangle, 0.0, 0.01), -1.0);
    EXPECT_DOUBLE_EQ(wave_value(kWaveTriangle, 0.5, 0.01), 1.0);
    EXPECT_DOUBLE_EQ(wave_value(kWaveTriangle, 0.25, 0.01), 0.0);
    EXPECT_DOUBLE_EQ(wave_value(kWaveSh, 0.25, 0.01), 1.0 * sin_cycles(0.25));
    // A code with no waveform of its own plays as a sine.
    EXPECT_DOUBLE_EQ(wave_value(200, 0.1, 0.01), sin_cycles(0.1));
}

TEST(WaveFrom, NamesToCodes) {
    struct Case { const char* name; std::uint8_t code; };
    // Matching is case-sensitive, and unknown names get code 0, the same as "sine".
    for (const Case c : {Case{"sine", 0}, Case{"triangle", 1}, Case{"square", 2}, Case{"saw", 3},
                         Case{"sawtooth", 3}, Case{"sh", 4}, Case{"Saw", 0}, Case{"", 0}, Case{"noise", 0}})
        EXPECT_EQ(wave_from(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace tessaphon
