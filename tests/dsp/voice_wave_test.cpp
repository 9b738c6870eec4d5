// Voice wave shapes: harmonic levels of the carrier waves and the band-limiting of their edges.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "dsp/voice/voice.h"
#include "voice_harness.h"

namespace tessaphon {
namespace {

using testing::amplitude_at;
using testing::biquad_gain;
using testing::make_plain;
using testing::render;
using testing::single_carrier;

constexpr double kSr = testing::kVoiceTestSr;

Voice carrier_voice(double freq, std::uint8_t wave) {
    Voice v(single_carrier(freq, wave));
    make_plain(v);
    v.configure_filter(kFltLowpass, true, 24000.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    return v;
}

struct ShapeCase {
    const char* name;
    std::uint8_t wave;
    double (*harmonic)(int n);  // ideal amplitude of harmonic n
};

class VoiceWaveShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(VoiceWaveShape, LowHarmonicsMatchTheIdealShape) {
    const ShapeCase c = GetParam();
    Voice v = carrier_voice(500.0, c.wave);
    const auto out = render(v, 9600);
    for (int n = 1; n <= 6; ++n) {
        const double f = 500.0 * n;
        const double expected = c.harmonic(n) * biquad_gain(v.filter[0], f, kSr);
        EXPECT_NEAR(amplitude_at(out.left, 4800, 4800, f, kSr), expected, 0.01 * c.harmonic(1)) << "harmonic " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, VoiceWaveShape,
    ::testing::Values(ShapeCase{"saw", kWaveSaw, [](int n) { return 2.0 / (std::numbers::pi * n); }},
                      ShapeCase{"square", kWaveSquare,
                                [](int n) { return n % 2 ? 4.0 / (std::numbers::pi * n) : 0.0; }},
                      ShapeCase{"triangle", kWaveTriangle,
                                [](int n) { return n % 2 ? 8.0 / (std::numbers::pi * std::numbers::pi * n * n) : 0.0; }},
                      ShapeCase{"sine", kWaveSine, [](int n) { return n == 1 ? 1.0 : 0.0; }},
                      ShapeCase{"sh_plays_sine", kWaveSh, [](int n) { return n == 1 ? 1.0 : 0.0; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct AliasCase {
    const char* name;
    int harmonic;       // of 2900 Hz, above Nyquist
    double alias_hz;    // where it folds to, between harmonics
    double max_ratio;   // allowed level against a naive saw's
};

class VoiceSawAliasing : public ::testing::TestWithParam<AliasCase> {};

// A naive saw folds harmonic n back at 2 / (n pi); the smoothed edges leave
// much less, most of all far below Nyquist.
TEST_P(VoiceSawAliasing, FoldedHarmonicsAreAttenuated) {
    const AliasCase c = GetParam();
    Voice v = carrier_voice(2900.0, kWaveSaw);
    const auto out = render(v, 9600);
    const double naive = 2.0 / (c.harmonic * std::numbers::pi) * biquad_gain(v.filter[0], c.alias_hz, kSr);
    const double alias = amplitude_at(out.left, 4800, 4800, c.alias_hz, kSr);
    EXPECT_LT(alias, naive * c.max_ratio);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceSawAliasing,
                         ::testing::Values(AliasCase{"near_nyquist", 9, 21900.0, 0.5},
                                           AliasCase{"far_below_nyquist", 17, 1300.0, 0.01}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
