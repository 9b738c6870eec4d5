// Voice filter: modes and stages measured against the stage responses, envelope scheduling, live edits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dsp/svf.h"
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

struct ModeCase {
    const char* name;
    std::uint8_t mode;
    BiquadKind stage1;
    double q1, q2;  // expected for a user resonance of 6 dB
    bool two_stages;
};

class VoiceFilterMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VoiceFilterMode, StagesAndMeasuredResponse) {
    const ModeCase c = GetParam();
    constexpr double kCutoff = 1500.0, kTone = 3000.0;
    Voice v(single_carrier(kTone));
    make_plain(v);
    v.configure_filter(c.mode, true, kCutoff, 6.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(v.flt_mode, c.mode <= kFltHighpass ? c.mode : kFltLowpass);
    EXPECT_DOUBLE_EQ(v.q1.eval(0.0), c.q1);
    EXPECT_DOUBLE_EQ(v.q2.eval(0.0), c.q2);
    EXPECT_DOUBLE_EQ(v.cutoff1.eval(0.0), kCutoff);
    EXPECT_DOUBLE_EQ(v.cutoff2.eval(0.0), kCutoff);

    const auto out = render(v, 9600);
    EXPECT_EQ(v.filter[0].kind(), c.stage1);
    EXPECT_EQ(v.filter[1].kind(), c.stage1);
    EXPECT_EQ(v.filter[2].kind(), BiquadKind::lowpass);
    double expected = biquad_gain(v.filter[0], kTone, kSr);
    if (c.two_stages) expected *= biquad_gain(v.filter[2], kTone, kSr);
    EXPECT_NEAR(amplitude_at(out.left, 4800, 4800, kTone, kSr), expected, 1e-4);
    EXPECT_NEAR(amplitude_at(out.right, 4800, 4800, kTone, kSr), expected, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VoiceFilterMode,
    ::testing::Values(ModeCase{"lowpass", kFltLowpass, BiquadKind::lowpass, 6.0, -5.3, false},
                      // lp24: a -5.3 dB first stage, then the user resonance.
                      ModeCase{"lp24", kFltLp24, BiquadKind::lowpass, -5.3, 6.0, true},
                      ModeCase{"bandpass", kFltBandpass, BiquadKind::bandpass, 6.0, -5.3, false},
                      ModeCase{"highpass", kFltHighpass, BiquadKind::highpass, 6.0, -5.3, false},
                      ModeCase{"unknown_is_lowpass", 9, BiquadKind::lowpass, 6.0, -5.3, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceFilterMode, Lp24IsSteeperThanOneStage) {
    double level[2];
    for (int m = 0; m < 2; ++m) {
        Voice v(single_carrier(6000.0));
        make_plain(v);
        v.configure_filter(m == 0 ? kFltLowpass : kFltLp24, true, 1000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        const auto out = render(v, 9600);
        level[m] = amplitude_at(out.left, 4800, 4800, 6000.0, kSr);
    }
    // One stage: about -31 dB at 2.6 octaves up; two stages roughly double it.
    EXPECT_LT(20 * std::log10(level[0]), -28.0);
    EXPECT_LT(20 * std::log10(level[1]), 20 * std::log10(level[0]) - 25.0);
}

TEST(VoiceFilterEnvelope, AtStartRampsToPeakThenSettlesOnSustain) {
    VoiceConfig cfg = single_carrier(440.0);
    cfg.start = 1.0;
    Voice v(cfg);
    // kt 100 cents, +2400 cents over 0.05 s, decay 0.3 s, sustain 25 %.
    v.configure_filter(kFltLowpass, true, 800.0, 0.0, 100.0, 2400.0, 0.05, 0.3, 25.0, 1.0);
    for (const Param* env : {&v.flt_env1, &v.flt_env2}) {
        EXPECT_DOUBLE_EQ(env->eval(1.0), 100.0);
        EXPECT_NEAR(env->eval(1.025), 1300.0, 1e-9);
        EXPECT_NEAR(env->eval(1.05), 2500.0, 1e-9);
        EXPECT_NEAR(env->eval(1.15), 700.0 + 1800.0 * std::exp(-1.0), 1e-9);  // tau = dec / 3
        EXPECT_NEAR(env->eval(10.0), 700.0, 1e-9);
    }
    EXPECT_DOUBLE_EQ(v.kt_cents, 100.0);
    EXPECT_DOUBLE_EQ(v.flt_sus_target, 700.0);
}

TEST(VoiceFilterEnvelope, NoAmountHoldsKeyTrackingAndShortTimesAreFloored) {
    Voice v(single_carrier(440.0));
    v.configure_filter(kFltLowpass, true, 800.0, 0.0, -240.0, 0.0, 0.3, 0.3, 50.0, 0.0);
    EXPECT_DOUBLE_EQ(v.flt_env1.eval(0.0), -240.0);
    EXPECT_DOUBLE_EQ(v.flt_env1.eval(5.0), -240.0);
    v.configure_filter(kFltLowpass, true, 800.0, 0.0, 0.0, 1200.0, 0.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(v.flt_env1.eval(0.001), 1200.0, 1e-9);  // attack floored at 1 ms
    EXPECT_NEAR(v.flt_env1.eval(0.001 + 0.005), 1200.0 * std::exp(-1.0), 1e-9);  // decay tau floored at 5 ms
}

TEST(VoiceFilterEnvelope, RestartDropsEventsFromTheNewStartOn) {
    Voice v(single_carrier(440.0));
    v.configure_filter(kFltLowpass, true, 800.0, 0.0, 0.0, 2400.0, 0.1, 3.0, 0.0, 0.0);
    v.configure_filter(kFltLowpass, true, 800.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5);
    EXPECT_NEAR(v.flt_env1.eval(0.05), 1200.0, 1e-9);  // the earlier attack stays in the past
    EXPECT_NEAR(v.flt_env1.eval(0.49), 2400.0 * std::exp(-0.39), 1e-9);  // and its decay so far
    EXPECT_DOUBLE_EQ(v.flt_env1.eval(0.5), 0.0);
    EXPECT_DOUBLE_EQ(v.flt_env1.eval(0.9), 0.0);
}

TEST(VoiceFilterLive, SettingsGlideAndEnvelopeRetargetsOnlyOnRealChange) {
    Voice v(single_carrier(440.0));
    v.configure_filter(kFltLowpass, true, 1000.0, 0.0, 0.0, 1200.0, 0.01, 0.1, 50.0, 0.0);
    // Same key tracking and sustain (within 0.5 cents): the envelope is left alone.
    v.configure_filter(kFltLowpass, false, 2000.0, 3.0, 0.2, 1200.0, 0.01, 0.1, 50.0, 1.0);
    EXPECT_NEAR(v.cutoff1.eval(1.02), 2000.0 - 1000.0 * std::exp(-1.0), 1e-9);
    EXPECT_NEAR(v.q1.eval(1.02), 3.0 * (1.0 - std::exp(-1.0)), 1e-9);
    EXPECT_NEAR(v.cutoff2.eval(5.0), 2000.0, 1e-9);
    EXPECT_NEAR(v.flt_env1.eval(2.0), 600.0, 1e-6);
    // A new sustain moves both envelopes with a 30 ms time constant.
    v.configure_filter(kFltLowpass, false, 2000.0, 3.0, 0.0, 1200.0, 0.01, 0.1, 100.0, 2.0);
    for (const Param* env : {&v.flt_env1, &v.flt_env2}) {
        EXPECT_NEAR(env->eval(2.0), 600.0, 1e-6);
        EXPECT_NEAR(env->eval(2.03), 1200.0 - 600.0 * std::exp(-1.0), 1e-6);
    }
    EXPECT_DOUBLE_EQ(v.flt_sus_target, 1200.0);
}

// A note keeps its filter design while the settings hold; a change of mode or cutoff mid-note
// must reach the sound (measured against a fresh design of the new settings).
TEST(VoiceFilterLive, SettledNoteFollowsANewModeAndCutoff) {
    constexpr double kTone = 3000.0;
    Voice v(single_carrier(kTone));
    make_plain(v);
    v.configure_filter(kFltLowpass, true, 1500.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    const auto before = render(v, 9600);
    Svf low(kSr, BiquadKind::lowpass);
    low.set(1500.0, 0.0);
    EXPECT_NEAR(amplitude_at(before.left, 4800, 4800, kTone, kSr), biquad_gain(low, kTone, kSr), 1e-4);

    v.configure_filter(kFltHighpass, false, 6000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.2);
    const auto after = render(v, 48000, 128, 0.2);  // the settings glide in within 0.1 s
    Svf high(kSr, BiquadKind::highpass);
    high.set(6000.0, 0.0);
    EXPECT_NEAR(amplitude_at(after.left, 38400, 4800, kTone, kSr), biquad_gain(high, kTone, kSr), 1e-4);
    EXPECT_NEAR(amplitude_at(after.right, 38400, 4800, kTone, kSr), biquad_gain(high, kTone, kSr), 1e-4);
}

TEST(VoiceFilterLive, BeforeTheNoteStartsOnlySettingsMove) {
    VoiceConfig cfg = single_carrier(440.0);
    cfg.start = 1.0;
    Voice v(cfg);
    v.configure_filter(kFltLowpass, true, 1000.0, 0.0, 0.0, 1200.0, 0.01, 0.1, 50.0, 1.0);
    v.configure_filter(kFltHighpass, false, 500.0, 0.0, 300.0, 0.0, 0.01, 0.1, 0.0, 0.9);
    EXPECT_EQ(v.flt_mode, kFltHighpass);
    EXPECT_NEAR(v.cutoff1.eval(0.92), 500.0 + 11500.0 * std::exp(-1.0), 1e-9);
    EXPECT_DOUBLE_EQ(v.cutoff1.eval(1.0), 1000.0);  // the start settings still apply at the start
    EXPECT_DOUBLE_EQ(v.kt_cents, 0.0);
    EXPECT_NEAR(v.flt_env1.eval(1.01), 1200.0, 1e-9);  // the start envelope is untouched
}

TEST(VoiceFilterLive, ModALaneShiftsTheCutoffInCents) {
    // +1200 cents on the lane equals doubling the cutoff.
    Voice a(single_carrier(3000.0));
    Voice b(single_carrier(3000.0));
    for (Voice* v : {&a, &b}) make_plain(*v);
    a.configure_filter(kFltLowpass, true, 2000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    b.configure_filter(kFltLowpass, true, 1000.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    const auto ra = render(a, 2048);
    const auto rb = render(b, 2048, 128, 0.0, {0, 0, 0, 1200.0f, 0});
    for (std::size_t i = 0; i < ra.left.size(); ++i) ASSERT_NEAR(ra.left[i], rb.left[i], 1e-6) << i;
}

TEST(VoiceFilterGuard, NonFiniteStateIsClearedAfterTheBlock) {
    Voice v(single_carrier(440.0));
    make_plain(v);
    v.am_depth.reset(1.0);  // the AM depth lane reaches the filter input
    v.configure_filter(kFltLp24, true, 2000.0, 12.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    render(v, 256);
    const float nan = std::nanf("");
    render(v, 128, 128, v.clock, {0, 0, 0, 0, nan});
    for (const auto& f : v.filter) EXPECT_TRUE(f.state_finite());
    const auto after = render(v, 4800, 128, v.clock);
    double peak = 0.0;
    for (float x : after.left) {
        ASSERT_TRUE(std::isfinite(x));
        peak = std::max(peak, std::fabs(static_cast<double>(x)));
    }
    EXPECT_GT(peak, 0.1);  // it plays on
}

}  // namespace
}  // namespace tessaphon
