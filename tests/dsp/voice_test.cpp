// Voice: pitch, clamps, glide, routing without carriers, unison gains, sub, AM gate, phases, reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsp/voice/voice.h"
#include "dsp/voice/voice_tables.h"
#include "voice_harness.h"

namespace tessaphon {
namespace {

using testing::amplitude_at;
using testing::make_graph;
using testing::make_plain;
using testing::measured_pitch;
using testing::render;
using testing::single_carrier;
using testing::Stereo;

// Renders single voices from small hand-built configurations and checks the sound or the voice's
// public state. Most tests follow one path: build a VoiceConfig, construct the voice, neutralise
// AM and amplitude with make_plain, render in blocks, then measure pitch, amplitude or sample
// equality. Others compare two voices that must sound alike, such as held against moving values or
// reused against new. Level and ratio arrays count operators from 0, while the phase array is
// indexed by copy and then by operator number from 1. Times are absolute seconds, so scheduling
// and rendering must use the same clock.
constexpr double kSr = testing::kVoiceTestSr;

struct PitchCase {
    const char* name;
    double freq;
    double pitch_cents;  // the voice's own pitch offset
    float lane_cents;    // the engine's pitch lane
    double expected_hz;
};

class VoicePitch : public ::testing::TestWithParam<PitchCase> {};

// The first 480 frames (10 ms) are skipped to let the filter settle. Both channels are measured,
// and the tolerance is relative: at 440 Hz it is about 0.009 Hz.
TEST_P(VoicePitch, RenderedCarrierHasExpectedFrequency) {
    const PitchCase c = GetParam();
    Voice v(single_carrier(c.freq));
    make_plain(v);
    v.pitch.reset(c.pitch_cents);
    const auto out = render(v, 24000, 128, 0.0, {0.0f, 0.0f, c.lane_cents, 0.0f, 0.0f});
    EXPECT_NEAR(measured_pitch(out.left, 480, kSr), c.expected_hz, c.expected_hz * 2e-5);
    EXPECT_NEAR(measured_pitch(out.right, 480, kSr), c.expected_hz, c.expected_hz * 2e-5);
}

// Twelve octaves are 14400 cents, a factor of 4096, so 2 Hz tops out at 8192 Hz whether one source
// or the sum goes over. The lowest case, about 4.88 Hz, leaves just two rising crossings in the
// half second, the fewest measured_pitch accepts. The last case shows the base being clamped
// before the cents apply: 30000 becomes 20000, and an octave down gives 10000.
INSTANTIATE_TEST_SUITE_P(
    Cases, VoicePitch,
    ::testing::Values(PitchCase{"a440", 440.0, 0.0, 0.0f, 440.0},
                      PitchCase{"octave_up_by_envelope", 440.0, 1200.0, 0.0f, 880.0},
                      PitchCase{"octave_down_by_lane", 440.0, 0.0, -1200.0f, 220.0},
                      PitchCase{"lane_and_envelope_add", 300.0, 700.0, 500.0f, 600.0},
                      PitchCase{"cents_clamped_to_12_octaves", 2.0, 20000.0, 0.0f, 8192.0},
                      PitchCase{"sum_clamped_to_12_octaves", 2.0, 10000.0, 10000.0f, 8192.0},
                      PitchCase{"negative_cents_clamped", 20000.0, 0.0, -30000.0f, 20000.0 / 4096.0},
                      PitchCase{"base_clamped_to_20k", 30000.0, -1200.0, 0.0f, 10000.0}),
    [](const auto& info) { return std::string(info.param.name); });

// One combination of pitch offset, pitch lane, LFO lane and AM depth, to be rendered with both
// forms of lane.
struct HeldLaneCase {
    const char* name;
    double pitch_cents;
    float pitch_lane;
    float lfo1;
    double lfo_gain;
    double am_depth;  // AM at 30 Hz, which follows the pitch lane alone
};

class VoiceHeldLanes : public ::testing::TestWithParam<HeldLaneCase> {};

// A lane given as one value is read once per chunk: it must sound as that value given every frame.
TEST_P(VoiceHeldLanes, SoundAsTheSameValueEveryFrame) {
    const HeldLaneCase c = GetParam();
    VoiceConfig cfg = single_carrier(300.0);
    cfg.ratio = {1, 2, 1, 1, 1, 1};
    cfg.level = {100, 40, 0, 0, 0, 0};
    cfg.graph = make_graph({2, 1}, {1}, {{2, 1}});
    Voice held(cfg), framed(cfg);
    // Both voices get the same settings, so the form of the lanes is the only difference between
    // them.
    for (Voice* v : {&held, &framed}) {
        v->pitch.reset(c.pitch_cents);
        v->lfo_idx1.reset(c.lfo_gain);
        v->am_offset.reset(0.5);
        v->am_depth.reset(c.am_depth);
        v->am_rate.reset(30.0);
    }
    const std::array<float, 5> lanes{c.lfo1, 0.0f, c.pitch_lane, 0.0f, 0.0f};
    // render passes each lane as a single value, render_frames as a run as long as the block. The
    // samples must be equal bit for bit, so a shortcut for held lanes has to give the same
    // arithmetic result as the per-frame path.
    const auto a = render(held, 4800, 128, 0.0, lanes);
    const auto b = testing::render_frames(framed, 4800, lanes);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// With lane 0.75 and gain 2 the LFO adds 1.5 to the modulation index. The zero-gain case has the
// same lane but must add nothing in either form.
INSTANTIATE_TEST_SUITE_P(Cases, VoiceHeldLanes,
                         ::testing::Values(HeldLaneCase{"plain", 0.0, 0.0f, 0.0f, 0.0, 0.0},
                                           HeldLaneCase{"pitch_offset_lane_and_am", 700.0, 500.0f, 0.0f, 0.0, 0.5},
                                           HeldLaneCase{"lane_alone_with_am", 0.0, -300.0f, 0.0f, 0.0, 0.5},
                                           HeldLaneCase{"lfo_through_gain", 0.0, 0.0f, 0.75f, 2.0, 0.0},
                                           HeldLaneCase{"lfo_through_zero_gain", 0.0, 0.0f, 0.75f, 0.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A glide request and whether the voice should really slide or start on the target at once.
struct GlideCase {
    const char* name;
    double glide_s;
    double from_hz;
    double to_hz;
    bool glides;
};

class VoiceGlide : public ::testing::TestWithParam<GlideCase> {};

// The ramp is linear in Hz and anchored at the note's start: from 220 to 440 over 0.2 s it reads
// 330 at 1.6 s. Whether or not it glides, the frequency must be exactly the target once the glide
// time has passed.
TEST_P(VoiceGlide, StartsAtTargetUnlessGlideAndDistanceAreReal) {
    const GlideCase c = GetParam();
    VoiceConfig cfg = single_carrier(c.to_hz);
    cfg.glide_from = c.from_hz;
    cfg.glide = c.glide_s;
    cfg.start = 1.5;
    Voice v(cfg);
    const double at_start = v.freq.eval(cfg.start);
    EXPECT_DOUBLE_EQ(at_start, c.glides ? c.from_hz : c.to_hz);
    if (c.glides) {
        EXPECT_NEAR(v.freq.eval(cfg.start + c.glide_s / 2), (c.from_hz + c.to_hz) / 2, 1e-9);
    }
    EXPECT_DOUBLE_EQ(v.freq.eval(cfg.start + c.glide_s + 0.01), c.to_hz);
}

// Both limits are exclusive. A glide time of exactly 0.001 s does not slide, and a start 0.005 Hz
// away counts as already there while one 0.02 Hz away slides.
INSTANTIATE_TEST_SUITE_P(Cases, VoiceGlide,
                         ::testing::Values(GlideCase{"real_glide", 0.2, 220.0, 440.0, true},
                                           GlideCase{"glide_at_threshold", 0.001, 220.0, 440.0, false},
                                           GlideCase{"glide_zero", 0.0, 220.0, 440.0, false},
                                           GlideCase{"start_within_0_01_hz", 0.2, 440.005, 440.0, false},
                                           GlideCase{"just_beyond_0_01_hz", 0.2, 440.02, 440.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceGlide, RenderedPitchSlides) {
    VoiceConfig cfg = single_carrier(880.0);
    cfg.glide_from = 440.0;
    cfg.glide = 0.5;
    Voice v(cfg);
    make_plain(v);
    const auto out = render(v, 24000);
    // The render lasts exactly as long as the glide. The first and last 2400 frames are a tenth of
    // it each, so their mean pitch is that at 5% and 95% of the way: 462 and 858 Hz.
    std::vector<float> early(out.left.begin(), out.left.begin() + 2400);
    std::vector<float> late(out.left.begin() + 21600, out.left.end());
    EXPECT_NEAR(measured_pitch(early, 0, kSr), 440.0 + 440.0 * 0.05, 6.0);
    EXPECT_NEAR(measured_pitch(late, 0, kSr), 440.0 + 440.0 * 0.95, 6.0);
}

// With no carrier the output must be exactly zero, yet the operators and the feedback loop still
// have to advance, as the phases and the loop output show.
TEST(VoiceRouting, NoCarrierIsSilentButModulatorsRun) {
    VoiceConfig cfg = single_carrier(440.0);
    cfg.graph = make_graph({2, 1}, {}, {{2, 1}}, {{2, 2, 50}});
    cfg.level = {100, 100, 0, 0, 0, 0};
    cfg.loop_depth[0] = 1.6;
    Voice v(cfg);
    make_plain(v);
    const auto out = render(v, 1000);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
    EXPECT_NE(v.phase[0][1], 0.0);
    EXPECT_NE(v.phase[0][2], 0.0);
    EXPECT_NE(v.fb_out[0][0], 0.0);  // the loop on operator 2 kept running
}

TEST(VoiceRouting, InactiveOperatorsAreSkipped) {
    VoiceConfig cfg = single_carrier(440.0);
    // Every level is full, so only the graph's active flags can keep operators 2 to 6 still.
    // Phases of copy 0 start at 0, so a value of 0 means the operator was never stepped.
    cfg.level = {100, 100, 100, 100, 100, 100};
    Voice v(cfg);
    make_plain(v);
    render(v, 256);
    for (int e = 2; e <= 6; ++e) EXPECT_EQ(v.phase[0][e], 0.0) << e;
    EXPECT_NE(v.phase[0][1], 0.0);
}

TEST(VoiceUnison, SingleCopyIsCentredWithUnitGains) {
    // Carrier levels whose squares sum to at most 1 leave both gains exactly 1.
    const std::array<std::array<double, 6>, 4> levels{{{100, 0, 0, 0, 0, 0},
                                                       {50, 50, 0, 0, 0, 0},
                                                       {70, 70, 0, 0, 0, 0},
                                                       {0, 0, 0, 0, 0, 0}}};
    // The squared levels sum to 1, 0.5, 0.98 and 0. Detune and width are set on purpose: a lone
    // copy sits in the centre, so neither may affect it, and the all-zero row must not upset the
    // gain either.
    for (const auto& lv : levels) {
        VoiceConfig cfg = single_carrier(440.0);
        cfg.graph = make_graph({1, 2}, {1, 2}, {});
        cfg.level = lv;
        cfg.det = 14.0;
        cfg.width = 0.6;
        Voice v(cfg);
        render(v, 16);
        EXPECT_EQ(v.pan_l[0], 1.0) << lv[0];
        EXPECT_EQ(v.pan_r[0], 1.0) << lv[0];
        EXPECT_EQ(v.det_mul[0], 1.0);
    }
}

// A number of unison copies with the width and detune that spread them.
struct SpreadCase {
    const char* name;
    unsigned copies;
    double width;
    double det;
};

class VoiceUnisonSpread : public ::testing::TestWithParam<SpreadCase> {};

// Two carriers at 100: P = 2, so G = sqrt2 / (sqrt2 sqrt n) = 1 / sqrt n.
TEST_P(VoiceUnisonSpread, TwoFullCarriersGiveOneOverRootN) {
    const SpreadCase c = GetParam();
    VoiceConfig cfg = single_carrier(440.0);
    cfg.graph = make_graph({1, 2}, {1, 2}, {});
    cfg.level = {100, 100, 0, 0, 0, 0};
    cfg.unison = static_cast<std::uint8_t>(c.copies);
    cfg.width = c.width;
    cfg.det = c.det;
    Voice v(cfg);
    render(v, 16);
    const double g = 1.0 / std::sqrt(static_cast<double>(c.copies));
    for (unsigned k = 0; k < c.copies; ++k) {
        // Copies sit evenly from -1 to 1, so five of them are at -1, -0.5, 0, 0.5 and 1. A single
        // copy is put at 0 separately because the formula would divide zero by zero.
        const double p = c.copies == 1 ? 0.0 : 2.0 * k / (c.copies - 1.0) - 1.0;
        EXPECT_NEAR(std::hypot(v.pan_l[k], v.pan_r[k]), g, 1e-12) << k;
        // Width scales the position before it becomes an angle from 0 to a quarter turn. At full
        // width the first copy has angle 0 and is entirely left; at width 0 each copy is centred.
        // Cosine and sine keep the combined gain at g for any angle.
        const double a = (c.width * p + 1.0) * std::numbers::pi / 4.0;
        EXPECT_NEAR(v.pan_l[k], g * std::cos(a), 1e-12) << k;
        EXPECT_NEAR(v.pan_r[k], g * std::sin(a), 1e-12) << k;
        // Detune is the distance in cents of the outermost copies from the centre: with 14 cents
        // the last one runs at exp2(14 / 1200), about 1.0081 times the frequency.
        EXPECT_NEAR(v.det_mul[k], std::exp2(c.det * p / 1200.0), 1e-12) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceUnisonSpread,
                         ::testing::Values(SpreadCase{"one", 1, 0.6, 14}, SpreadCase{"two_full_width", 2, 1.0, 20},
                                           SpreadCase{"five", 5, 0.6, 14}, SpreadCase{"seven_narrow", 7, 0.2, 60},
                                           SpreadCase{"seven_mono", 7, 0.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy count is held within 1 to 7. A live edit must not jump: each value glides exponentially
// from where it is at the voice's clock towards its new target.
TEST(VoiceUnison, CountClampsAndLiveEditsGlide) {
    VoiceConfig cfg = single_carrier(440.0);
    cfg.unison = 0;
    EXPECT_EQ(Voice(cfg).unison, 1);
    cfg.unison = 12;
    EXPECT_EQ(Voice(cfg).unison, 7);

    cfg.det = 10.0;
    Voice v(cfg);
    render(v, 480);  // clock = 0.01 s
    v.set_unison_live(40.0, 0.5, 0.25);
    EXPECT_DOUBLE_EQ(v.det.eval(0.01), 10.0);
    // The time constant is 20 ms, so one constant after the edit 1/e of the 30 cent distance
    // remains, which gives about 28.96 cents.
    EXPECT_NEAR(v.det.eval(0.03), 40.0 - 30.0 * std::exp(-1.0), 1e-9);
    EXPECT_NEAR(v.width.eval(1.0), 0.5, 1e-12);
    EXPECT_NEAR(v.sub.eval(1.0), 0.25, 1e-12);

    // Once the glide has settled, the copies spread and pan as a note started with those settings.
    render(v, 48000, 128, 0.01);
    cfg.det = 40.0;
    cfg.width = 0.5;
    Voice fresh(cfg);
    render(fresh, 128);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_NEAR(v.det_mul[k], fresh.det_mul[k], 1e-12) << k;
        EXPECT_NEAR(v.pan_l[k], fresh.pan_l[k], 1e-12) << k;
        EXPECT_NEAR(v.pan_r[k], fresh.pan_r[k], 1e-12) << k;
    }
}

// A sub level and whether it should be heard at all.
struct SubCase {
    const char* name;
    double sub;
    bool sounds;
};

class VoiceSub : public ::testing::TestWithParam<SubCase> {};

TEST_P(VoiceSub, OctaveDownSineOrSkipped) {
    const SubCase c = GetParam();
    VoiceConfig cfg = single_carrier(880.0);
    cfg.graph = make_graph({1}, {}, {});  // no carrier: only the sub can sound
    cfg.sub = c.sub;
    Voice v(cfg);
    make_plain(v);
    const auto out = render(v, 24000);
    if (!c.sounds) {
        // A skipped sub must give exact silence and also leave its phase untouched at 0.
        for (float s : out.left) ASSERT_EQ(s, 0.0f);
        EXPECT_EQ(v.sub_phase, 0.0);
        return;
    }
    EXPECT_NEAR(measured_pitch(out.left, 480, kSr), 440.0, 0.01);
    // The sub passes through the voice's filter, so the expected amplitude is its level times the
    // filter's gain at 440 Hz. The 4800 measured frames hold 44 whole cycles, for which the Hann
    // measurement is exact.
    const double h = testing::biquad_gain(v.filter[0], 440.0, kSr);
    EXPECT_NEAR(amplitude_at(out.right, 4800, 4800, 440.0, kSr), c.sub * h, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceSub,
                         ::testing::Values(SubCase{"below_threshold", 0.0004, false}, SubCase{"off", 0.0, false},
                                           SubCase{"half", 0.5, true}, SubCase{"full", 1.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Amplitude of a steady sine from the RMS of consecutive whole-cycle windows.
std::vector<double> window_amplitudes(const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t w) {
    // A sine's amplitude is the square root of twice its mean square, which holds exactly only
    // over whole cycles. So w must be positive and a whole number of periods; the caller's 240
    // frames are ten cycles of 2000 Hz. A last window that would pass the end is dropped.
    std::vector<double> amps;
    for (std::size_t i = from; i + w <= to; i += w) {
        double e = 0.0;
        for (std::size_t j = i; j < i + w; ++j) e += static_cast<double>(x[j]) * x[j];
        amps.push_back(std::sqrt(2.0 * e / w));
    }
    return amps;
}

TEST(VoiceAm, OscillatorRunsOnlyBetweenAmFromAndReleaseEnd) {
    VoiceConfig cfg = single_carrier(2000.0);
    Voice v(cfg);
    make_plain(v);
    // Offset 0.5 plus or minus depth 0.5 swings the gain between 0 and 1. The gate from 0.1 to 0.3
    // s holds five cycles of the 25 Hz oscillator.
    v.am_offset.reset(0.5);
    v.am_depth.reset(0.5);
    v.am_rate.reset(25.0);
    v.am_from = 0.1;
    v.release_end = 0.3;
    const auto out = render(v, 19200);  // 0.4 s
    const double h = testing::biquad_gain(v.filter[0], 2000.0, kSr);
    // 5 ms windows: steady at the offset before am_from and after
    // release_end, swinging between 0 and 1 (times the filter gain) between.
    for (double a : window_amplitudes(out.left, 240, 4800, 240)) EXPECT_NEAR(a, 0.5 * h, 1e-3);
    for (double a : window_amplitudes(out.left, 14640, 19200, 240)) EXPECT_NEAR(a, 0.5 * h, 1e-3);
    const auto mid = window_amplitudes(out.left, 4800, 14400, 240);
    EXPECT_GT(*std::max_element(mid.begin(), mid.end()), 0.95 * h);
    EXPECT_LT(*std::min_element(mid.begin(), mid.end()), 0.1);
    // The release end has passed, so rendering another 10 ms must leave the oscillator's phase
    // exactly where it stopped.
    const double frozen = v.am_phase;
    render(v, 480, 128, 0.4);
    EXPECT_EQ(v.am_phase, frozen);
}

// Depth 0.2 plus a lane of 0.3 must sound like depth 0.5. The comparison allows a small difference
// because 0.3 as a float is not exactly 0.3.
TEST(VoiceAm, ModBLaneAddsToDepth) {
    Voice a(single_carrier(1000.0));
    Voice b(single_carrier(1000.0));
    for (Voice* v : {&a, &b}) {
        make_plain(*v);
        v->am_offset.reset(0.5);
        v->am_rate.reset(50.0);
    }
    a.am_depth.reset(0.5);
    b.am_depth.reset(0.2);
    const auto ra = render(a, 4800);
    const auto rb = render(b, 4800, 128, 0.0, {0, 0, 0, 0, 0.3f});
    for (std::size_t i = 0; i < ra.left.size(); ++i) ASSERT_NEAR(ra.left[i], rb.left[i], 1e-6) << i;
}

// Start phases look random but are repeatable: equal start time and frequency give equal phases,
// and a change in either gives others. Copy 0 is the exception and starts every operator at 0,
// which the tests that read zero phases rely on.
TEST(VoicePhases, SeededFromStartAndFrequency) {
    VoiceConfig cfg = single_carrier(440.0);
    cfg.start = 2.25;
    const Voice a(cfg);
    const Voice b(cfg);
    EXPECT_EQ(a.phase, b.phase);
    for (int e = 1; e <= 6; ++e) EXPECT_EQ(a.phase[0][e], 0.0);
    double lo = 1.0, hi = 0.0;
    for (int k = 1; k < 7; ++k)
        for (int e = 1; e <= 6; ++e) {
            EXPECT_GE(a.phase[k][e], 0.0);
            EXPECT_LT(a.phase[k][e], 1.0);
            lo = std::min(lo, a.phase[k][e]);
            hi = std::max(hi, a.phase[k][e]);
        }
    EXPECT_GT(hi - lo, 0.5);  // 36 uniform draws spread out
    cfg.start = 2.5;
    EXPECT_NE(Voice(cfg).phase, a.phase);
    // The start time is put back first, so that only the frequency differs in the last comparison.
    cfg.start = 2.25;
    cfg.freq = 441.0;
    EXPECT_NE(Voice(cfg).phase, a.phase);
}

// Concert A is note 69 and each octave adds 12, so middle C is 60. Zero hertz has no logarithm and
// must give 0.
TEST(VoiceNote, MidiNoteOfFrequency) {
    EXPECT_FLOAT_EQ(Voice(single_carrier(440.0)).note, 69.0f);
    EXPECT_FLOAT_EQ(Voice(single_carrier(261.6255653005986)).note, 60.0f);
    EXPECT_EQ(Voice(single_carrier(0.0)).note, 0.0f);
}

// A rich patch: saw carriers, unison, feedback, glide, AM and a filter envelope.
VoiceConfig busy_config() {
    VoiceConfig cfg;
    cfg.sr = kSr;
    cfg.freq = 330.0;
    cfg.glide_from = 220.0;
    cfg.glide = 0.05;
    // Operator 3 feeds itself and modulates 2, which modulates 1. Operator 2 is also a carrier, so
    // it is both heard directly and used as a modulator.
    cfg.graph = make_graph({3, 2, 1}, {1, 2}, {{3, 2}, {2, 1}}, {{3, 3, 40}});
    cfg.level = {90, 70, 60, 0, 0, 0};
    cfg.ratio = {1, 2, 3.5, 1, 1, 1};
    cfg.loop_depth[0] = 1.28;
    cfg.unison = 5;
    cfg.det = 18;
    cfg.width = 0.8;
    cfg.sub = 0.3;
    cfg.carrier_wave = kWaveSaw;
    cfg.fm_wave = kWaveSquare;
    return cfg;
}

// Schedules envelopes, AM and filter on a voice already initialised. The times are absolute from
// 0, not relative to the note's start, so a voice rendered from 0.5 s has all these ramps behind
// it.
void dress(Voice& v) {
    v.amp.set_value_at(0.0001, 0.0);
    v.amp.linear_ramp_to(0.3, 0.01);
    v.amp.set_target_at(0.1, 0.01, 0.05);
    v.index_env.linear_ramp_to(3.0, 0.02);
    v.am_rate.reset(7.0);
    v.am_depth.reset(0.2);
    v.am_offset.reset(0.8);
    v.configure_filter(kFltLp24, true, 3000.0, 4.0, 0.0, 1200.0, 0.01, 0.1, 40.0, 0.0);
}

TEST(VoiceBlocks, BlockSizeDoesNotChangeTheSoundOfASteadyPatch) {
    // Block-rate values (filter settings, weights) move with the block start,
    // so compare with every automated value settled.
    VoiceConfig cfg = busy_config();
    // The glide from busy_config would move the pitch during the render, so it is switched off.
    cfg.glide = 0.0;
    std::vector<Stereo> outs;
    // Block size 1 is the reference for the others. Size 37 does not divide the 4000 frames, so
    // the last block is a short one.
    for (std::size_t block : {1, 37, 128, 512}) {
        Voice v(cfg);
        make_plain(v);
        v.configure_filter(kFltLp24, true, 3000.0, 4.0, 0.0, 0.0, 0.01, 0.1, 40.0, 0.0);
        outs.push_back(render(v, 4000, block));
    }
    for (std::size_t o = 1; o < outs.size(); ++o)
        for (std::size_t i = 0; i < 4000; ++i) {
            ASSERT_NEAR(outs[o].left[i], outs[0].left[i], 1e-6) << o << " " << i;
            ASSERT_NEAR(outs[o].right[i], outs[0].right[i], 1e-6) << o << " " << i;
        }
}

// Held operator values are handed to the control kernel as rows, moving ones are read frame by
// frame: a value scheduled to "move" to where it already is must sound exactly as the held one.
struct MovingCase {
    // Names one automated value through a function that returns a reference to it inside a given
    // voice, so the same test can schedule any of them.
    const char* name;
    double offset_hz;  // fm_offset (non-carriers)
    Param& (*pick)(Voice&);
};

class VoiceMovingValues : public ::testing::TestWithParam<MovingCase> {};

TEST_P(VoiceMovingValues, SoundAsHeldOnes) {
    const MovingCase c = GetParam();
    VoiceConfig cfg = busy_config();
    // Both waves are replaced by sines, while the unison, the routing and the loop of the busy
    // patch stay.
    cfg.carrier_wave = cfg.fm_wave = kWaveSine;  // the operator kernels' own path
    cfg.fm_offset = c.offset_hz;
    Voice held(cfg), moving(cfg);
    for (Voice* v : {&held, &moving}) make_plain(*v);
    Param& p = c.pick(moving);
    // The ramp ends at the value it starts from, so the sound must not change. It covers the first
    // half of the 4800 frames; the second half checks the return to the held path.
    p.linear_ramp_to(p.eval(0.0), 0.05);  // 2400 frames read as moving
    const Stereo a = render(held, 4800);
    const Stereo b = render(moving, 4800);
    for (std::size_t i = 0; i < 4800; ++i) {
        ASSERT_NEAR(b.left[i], a.left[i], 1e-6) << i;
        ASSERT_NEAR(b.right[i], a.right[i], 1e-6) << i;
    }
}

// Indices 0, 1 and 2 are operators 1, 2 and 3 of the busy patch, and fb[0] is the depth of the
// loop on operator 3.
INSTANTIATE_TEST_SUITE_P(
    Values, VoiceMovingValues,
    ::testing::Values(MovingCase{"carrier_ratio", 0.0, [](Voice& v) -> Param& { return v.ratio[0]; }},
                      MovingCase{"modulator_ratio", 0.0, [](Voice& v) -> Param& { return v.ratio[1]; }},
                      MovingCase{"modulator_ratio_below_offset", -20.0, [](Voice& v) -> Param& { return v.ratio[1]; }},
                      MovingCase{"loop_ratio", 0.0, [](Voice& v) -> Param& { return v.ratio[2]; }},
                      MovingCase{"carrier_level", 0.0, [](Voice& v) -> Param& { return v.level[0]; }},
                      MovingCase{"modulator_level", -20.0, [](Voice& v) -> Param& { return v.level[1]; }},
                      MovingCase{"loop_depth", 0.0, [](Voice& v) -> Param& { return v.fb[0]; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The voice first plays another note with its own envelopes and a finished release, so phases,
// filter state, loop memory and scheduled events are all left over. After init it must match a new
// voice sample for sample; anything init failed to reset would show as a difference.
TEST(VoiceReuse, ReinitialisedVoiceSoundsLikeANewOne) {
    Voice used(kSr);
    VoiceConfig other = busy_config();
    other.freq = 97.0;
    other.start = 0.0;
    used.init(other);
    dress(used);
    used.release_at = 0.0;
    used.release_end = 0.02;
    render(used, 3000);

    VoiceConfig cfg = busy_config();
    cfg.start = 0.5;
    used.init(cfg);
    dress(used);
    Voice fresh(cfg);
    dress(fresh);
    const auto a = render(used, 6000, 128, 0.5);
    const auto b = render(fresh, 6000, 128, 0.5);
    // The release set for the first note must not carry over into the second.
    EXPECT_FALSE(used.release_scheduled());
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_EQ(a.left[i], b.left[i]) << i;
        ASSERT_EQ(a.right[i], b.right[i]) << i;
    }
    // Two silent voices would also be equal, so the render must contain real signal.
    double energy = 0.0;
    for (float s : a.left) energy += s * s;
    EXPECT_GT(energy, 1.0);
}

TEST(VoiceBlocks, ClockAndLastAmpFollowTheBlock) {
    Voice v(single_carrier(440.0));
    v.amp.reset(0.25);
    render(v, 100, 100, 2.0);
    EXPECT_DOUBLE_EQ(v.clock, 2.0 + 100.0 / kSr);
    EXPECT_DOUBLE_EQ(v.last_amp, 0.25);
}

// A lane with one value must act as that value on every frame, and an empty lane as zero. The
// first voice gets full-length runs for pitch and mod A, the second single values, and the samples
// must be identical.
TEST(VoiceLanes, ShortLanesAreConstantsAndEmptyLanesZero) {
    Voice a(single_carrier(440.0));
    Voice b(single_carrier(440.0));
    make_plain(a);
    make_plain(b);
    std::vector<float> la(64, 0.0f), ra(64, 0.0f), lb(64, 0.0f), rb(64, 0.0f);
    const std::vector<float> full(64, 300.0f);
    const std::vector<float> one{300.0f};
    const std::vector<float> none;
    a.render(la, ra, none, none, full, full, none, 0.0);
    b.render(lb, rb, one, none, one, one, none, 0.0);  // lfo1 has no index gain here
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
}

}  // namespace
}  // namespace tessaphon
