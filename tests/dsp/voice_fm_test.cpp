// Voice FM: sideband levels against Bessel functions, index weights and clamps, feedback loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "dsp/voice/voice.h"
#include "voice_harness.h"

namespace tessaphon {
namespace {

using testing::amplitude_at;
using testing::biquad_gain;
using testing::make_graph;
using testing::make_plain;
using testing::render;
using testing::Stereo;

constexpr double kSr = 48000.0;
constexpr double kBase = 500.0;  // Hz; the carrier sits at 16 x, the modulators at 1 x

struct SidebandCase {
    const char* name;
    double level2, level3;  // modulator levels (operator 3 only when two_mods)
    bool two_mods;
    double index_env;       // radians
    float lfo1;             // lane value, with lfo_idx1 = lfo_gain
    double lfo_gain;
    double beta;            // expected total modulation index
};

class VoiceSidebands : public ::testing::TestWithParam<SidebandCase> {};

// Sine modulators into a sine carrier: the line at fc + n fm has amplitude
// |J_n(beta)|. Only upper sidebands are checked: lower ones past n = 16 fold
// back through 0 Hz onto the lower side.
TEST_P(VoiceSidebands, LevelsFollowBesselFunctions) {
    const SidebandCase c = GetParam();
    VoiceConfig cfg;
    cfg.sr = kSr;
    cfg.freq = cfg.glide_from = kBase;
    cfg.ratio = {16, 1, 1, 1, 1, 1};
    cfg.level = {100, c.level2, c.level3, 0, 0, 0};
    cfg.graph = c.two_mods ? make_graph({2, 3, 1}, {1}, {{2, 1}, {3, 1}}) : make_graph({2, 1}, {1}, {{2, 1}});
    Voice v(cfg);
    make_plain(v);
    v.configure_filter(kFltLowpass, true, 20000.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    v.index_env.reset(c.index_env);
    v.lfo_idx1.reset(c.lfo_gain);
    const auto out = render(v, 9600, 128, 0.0, {c.lfo1, 0.0f, 0.0f, 0.0f, 0.0f});
    for (int n = 0; n <= 6; ++n) {
        const double f = kBase * (16 + n);
        const double expected = std::fabs(std::cyl_bessel_j(static_cast<double>(n), c.beta)) *
                                biquad_gain(v.filter[0], f, kSr);
        EXPECT_NEAR(amplitude_at(out.left, 4800, 4800, f, kSr), expected, 2e-4) << "sideband " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceSidebands,
    ::testing::Values(
        // A full-level modulator with the index envelope at 0 peaks at 13 radians.
        SidebandCase{"level_100_is_13_radians", 100, 0, false, 0.0, 0.0f, 0.0, 13.0},
        SidebandCase{"level_50", 50, 0, false, 0.0, 0.0f, 0.0, 3.25},
        // A silent lone modulator still takes the whole envelope index.
        SidebandCase{"envelope_only", 0, 0, false, 2.5, 0.0f, 0.0, 2.5},
        SidebandCase{"level_and_envelope", 40, 0, false, 1.5, 0.0f, 0.0, 2.08 + 1.5},
        SidebandCase{"lfo_lane", 0, 0, false, 0.5, 0.75f, 2.0, 2.0},
        // Two silent modulators split the envelope index equally (same signal, so the indices add).
        SidebandCase{"two_silent_split", 0, 0, true, 2.0, 0.0f, 0.0, 2.0},
        // Otherwise the index goes by level squared: all of it to the louder one here.
        SidebandCase{"two_weighted", 30, 0, true, 2.0, 0.0f, 0.0, 1.17 + 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

VoiceConfig fm_pair() {
    VoiceConfig cfg;
    cfg.sr = kSr;
    cfg.freq = cfg.glide_from = kBase;
    cfg.ratio = {16, 1, 1, 1, 1, 1};
    cfg.level = {100, 20, 0, 0, 0, 0};
    cfg.graph = make_graph({2, 1}, {1}, {{2, 1}});
    return cfg;
}

Stereo render_with_index(double index, float lfo, double lfo_gain) {
    Voice v(fm_pair());
    make_plain(v);
    v.index_env.reset(index);
    v.lfo_idx1.reset(lfo_gain);
    return render(v, 2000, 128, 0.0, {lfo, 0.0f, 0.0f, 0.0f, 0.0f});
}

TEST(VoiceIndex, EnvelopeAndLfoAreClamped) {
    // Envelope read within [0, 24]; the LFO part within [-60, 60].
    EXPECT_EQ(render_with_index(30.0, 0.0f, 0.0).left, render_with_index(24.0, 0.0f, 0.0).left);
    EXPECT_NE(render_with_index(23.0, 0.0f, 0.0).left, render_with_index(24.0, 0.0f, 0.0).left);
    EXPECT_EQ(render_with_index(-3.0, 0.0f, 0.0).left, render_with_index(0.0, 0.0f, 0.0).left);
    EXPECT_EQ(render_with_index(0.0, 1.0f, 90.0).left, render_with_index(0.0, 1.0f, 60.0).left);
    EXPECT_NE(render_with_index(0.0, 1.0f, 59.0).left, render_with_index(0.0, 1.0f, 60.0).left);
}

TEST(VoiceIndex, FmOffsetMovesOnlyModulators) {
    // A 25 Hz offset on the modulator turns the sidebands into fc + n (fm + 25), and -25 Hz
    // into fc + n (fm - 25).
    for (const double offset : {25.0, -25.0}) {
        VoiceConfig cfg = fm_pair();
        cfg.fm_offset = offset;
        Voice v(cfg);
        make_plain(v);
        v.configure_filter(kFltLowpass, true, 20000.0, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        const auto out = render(v, 9600);
        const double beta = 20.0 * 20.0 * 0.0013;
        for (int n = 0; n <= 2; ++n) {
            const double f = 8000.0 + n * (500.0 + offset);
            EXPECT_NEAR(amplitude_at(out.left, 0, 9600, f, kSr),
                        std::fabs(std::cyl_bessel_j(n, beta)) * biquad_gain(v.filter[0], f, kSr), 1e-3)
                << offset << " " << n;
        }
    }
}

// Plain restatement of one self-fed modulator into a carrier, with libm sine,
// to check the loop's averaging and ordering sample by sample. Past depth 1.92
// the loop's input moves over to a copy low-passed at 3 kHz (fully at 2.4).
std::vector<double> reference_feedback(double fb_amount, std::size_t frames) {
    const double two_pi = 2.0 * std::numbers::pi;
    const double inc_mod = 300.0 / kSr, inc_car = 600.0 / kSr;
    const double mod_gain = 60.0 * 60.0 * 0.0013 / two_pi;
    const double depth = std::min(fb_amount, 3.5);
    const double smooth = std::clamp((depth - 1.92) / 0.48, 0.0, 1.0);
    const double pole = std::exp(-two_pi * 3000.0 / kSr);
    double ph_mod = 0.0, ph_car = 0.0, out = 0.0, prev = 0.0, low = 0.0;
    Biquad filter(kSr);
    filter.set(BiquadKind::lowpass, 12000.0, 0.8);
    std::vector<double> y(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double fed = out + prev;
        low = fed + pole * (low - fed);
        const double m = depth * (fed + smooth * (low - fed)) * 0.5 / two_pi;
        const double w_mod = std::sin(two_pi * (ph_mod + m));
        prev = out;
        out = w_mod;
        const double w_car = std::sin(two_pi * (ph_car + w_mod * mod_gain));
        y[i] = filter.tick_flush(0.8 * w_car);
        ph_mod = std::fmod(ph_mod + inc_mod, 1.0);
        ph_car = std::fmod(ph_car + inc_car, 1.0);
    }
    return y;
}

class VoiceFeedback : public ::testing::TestWithParam<double> {};

TEST_P(VoiceFeedback, SelfLoopMatchesAveragedRecurrence) {
    const double amount = GetParam();
    VoiceConfig cfg;
    cfg.sr = kSr;
    cfg.freq = cfg.glide_from = 300.0;
    cfg.ratio = {2, 1, 1, 1, 1, 1};
    cfg.level = {80, 60, 0, 0, 0, 0};
    cfg.graph = make_graph({2, 1}, {1}, {{2, 1}}, {{2, 2, 100}});
    cfg.loop_depth[0] = amount;
    Voice v(cfg);
    make_plain(v);
    const auto out = render(v, 3000);
    const auto ref = reference_feedback(amount, 3000);
    for (std::size_t i = 0; i < ref.size(); ++i) ASSERT_NEAR(out.left[i], ref[i], 2e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(Amounts, VoiceFeedback, ::testing::Values(0.0, 0.8, 3.2, 5.0),
                         [](const auto& info) { return "fb_x10_" + std::to_string(int(info.param * 10)); });

TEST(VoiceFeedback, LoopBetweenTwoOperatorsUsesItsTailOutput) {
    // Loop from carrier 1 back into modulator 2: with depth 0 it is a plain
    // FM pair, with depth it adds energy outside the pair's sidebands.
    VoiceConfig cfg = fm_pair();
    cfg.graph = make_graph({2, 1}, {1}, {{2, 1}}, {{2, 1, 50}});
    Voice plain(fm_pair());
    Voice looped_off(cfg);
    cfg.loop_depth[0] = 1.6;
    Voice looped(cfg);
    for (Voice* v : {&plain, &looped_off, &looped}) make_plain(*v);
    const auto a = render(plain, 4800);
    const auto b = render(looped_off, 4800);
    const auto c = render(looped, 4800);
    EXPECT_EQ(a.left, b.left);
    EXPECT_NE(a.left, c.left);
    EXPECT_NE(looped.fb_prev[0][0], 0.0);
}

}  // namespace
}  // namespace tessaphon
