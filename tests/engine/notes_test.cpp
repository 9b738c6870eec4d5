// Note handling rendered through the engine: voice limits and stealing,
// retrigger, glide, mono and legato, sustain edits, the sustain pedal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "clock/rig.h"
#include "clock/voice_tag.h"

namespace tessaphon {
namespace {

using clock_test::make_rig;
using clock_test::measure_hz;
using clock_test::peak_abs;
using clock_test::Rig;

// The length of 128 frames in seconds. Tests render this much after queueing commands so that the
// commands take effect while the clock barely moves.
constexpr double kBlockS = 128.0 / Rig::kRate;

// uni is a double because one case uses a fractional unison; soft is the expected peak of sounding
// voices.
struct LimitCase {
    std::string name;
    double uni;
    std::size_t soft;
};

class VoiceLimit : public ::testing::TestWithParam<LimitCase> {};

// Fast distinct notes with long tails: sounding voices never pass the soft
// limit and the total (with fading ones) never passes soft + 6.
TEST_P(VoiceLimit, SoftAndHardLimits) {
    auto rig = make_rig();
    rig->num(Key::uni, GetParam().uni);
    rig->num(Key::sus, 100);
    std::size_t max_sounding = 0, max_total = 0;
    for (int n = 0; n < 30; ++n) {
        rig->key_down(40 + n);
        rig->render(kBlockS);
        // Both counts are tracked after every block because the peak matters, not the final state.
        // For uni 1 they must reach exactly 10 and 16, so a limit that is too strict fails as
        // well.
        max_sounding = std::max(max_sounding, rig->sounding());
        max_total = std::max(max_total, rig->e().voice_count());
    }
    EXPECT_EQ(max_sounding, GetParam().soft);
    EXPECT_EQ(max_total, GetParam().soft + 6);
    // The newest notes are the ones still sounding.
    const Engine& e = rig->e();
    EXPECT_EQ(static_cast<int>(std::lround(e.voice(e.voice_count() - 1).note)), 69);
    EXPECT_FALSE(e.voice(e.voice_count() - 1).released_by(e.now()));
}

INSTANTIATE_TEST_SUITE_P(Unison, VoiceLimit,
                         ::testing::Values(LimitCase{"uni1", 1, 10}, LimitCase{"uni3", 3, 10},
                                           LimitCase{"uni3_4_rounds_down", 3.4, 10}, LimitCase{"uni5", 5, 6},
                                           LimitCase{"uni7", 7, 6}),
                         [](const auto& info) { return info.param.name; });

TEST(NoteOn, StealingSparesSequencerVoices) {
    auto rig = make_rig();
    rig->num(Key::sus, 100);
    rig->send(Cmd::note_on(make_tag(TagKind::Seq, 30, 1), 30, 1.0f));
    rig->render(kBlockS);
    // Nine keys plus the sequencer voice make ten sounding voices, so the tenth key, note 59,
    // forces a steal. The victim is voice 1, note 50, which stays in the list while it fades; that
    // is why the count is 11.
    for (int n = 0; n < 10; ++n) {
        rig->key_down(50 + n);
        rig->render(kBlockS);
    }
    const Engine& e = rig->e();
    ASSERT_EQ(e.voice_count(), 11u);
    EXPECT_FALSE(e.voice(0).released_by(e.now())) << "the sequencer voice is older but not stolen";
    EXPECT_TRUE(e.voice(1).released_by(e.now())) << "the oldest key voice is stolen";
    for (std::size_t i = 2; i < 11; ++i) EXPECT_FALSE(e.voice(i).released_by(e.now()));
}

TEST(NoteOn, SameKeyTwiceFadesTheFirstVoiceFast) {
    auto rig = make_rig();
    rig->num(Key::sus, 100);
    rig->key_down(60);
    rig->render(0.2);
    rig->key_down(60);
    rig->render(kBlockS);
    Engine& e = rig->e();
    ASSERT_EQ(e.voice_count(), 2u);
    ASSERT_TRUE(e.voice(0).released_by(e.now()));
    const double t = e.now();
    // The envelope can be evaluated at a future time without rendering. With a 4 ms time constant,
    // 25 ms is 6.25 constants, leaving about 0.2 % of the level, well under the 1 % allowed.
    const double level = e.voice(0).amp.eval(t);
    // Time constant max(0.015 / 4, 4 ms): down more than 40 dB within 25 ms.
    EXPECT_LT(e.voice(0).amp.eval(t + 0.025), level * 0.01);
    rig->render(0.3);
    EXPECT_EQ(e.voice_count(), 1u) << "the faded voice is retired";
}

TEST(NoteOn, GlideSlidesFromThePreviousNoteInPoly) {
    auto rig = make_rig();
    rig->clean_sine();
    rig->num(Key::glide, 0.2);
    rig->num(Key::rel, 0.005);
    rig->key_down(57);  // 220 Hz
    rig->render(0.3);
    rig->key_up(57);
    rig->render(0.2);   // silent again, but the next note still glides from 220 Hz
    rig->key_down(69);  // 440 Hz, glides over 0.2 s
    const double t0 = rig->e().now();
    const auto x = rig->render(0.6);
    // Linear in frequency: 220 Hz + 1100 Hz/s, seen through the limiter's look-ahead.
    const double lag = rig->latency_s();
    // Each window is 20 ms wide and centred on mid, so on a linear ramp its mean frequency is the
    // one at mid: 220 + 1100 x 0.1 = 330 Hz for 0.1.
    for (double mid : {0.03, 0.1, 0.17})
        EXPECT_NEAR(measure_hz(x, lag + mid - 0.01, lag + mid + 0.01), 220.0 + 1100.0 * mid, 2.0) << mid;
    EXPECT_NEAR(measure_hz(x, 0.3, 0.5), 440.0, 1.0);
    // The voice's own frequency curve has no limiter delay, so the middle of the glide is read at
    // t0 + 0.1 without adding lag.
    const Voice& v = rig->e().voice(rig->e().voice_count() - 1);
    EXPECT_NEAR(v.freq.eval(t0 + 0.1), 330.0, 1.0);
}

TEST(NoteOn, NoGlideStartsOnPitch) {
    auto rig = make_rig();
    rig->clean_sine();
    rig->key_down(57);
    rig->render(0.1);
    rig->key_down(69);
    const auto x = rig->render(0.2);
    EXPECT_NEAR(measure_hz(x, 0.005, 0.1), 440.0, 1.0);
}

TEST(NoteOn, PitchEnvelopeDropsOneOctaveWithDefaultTimeConstant) {
    auto rig = make_rig();
    rig->num(Key::pitchAmt, 1200);
    // A decay of 0 selects a 37.5 ms time constant instead of an instant drop. One constant after
    // the start, 1200 / e, about 441, must remain.
    rig->num(Key::pitchDec, 0);
    rig->key_down(60);
    rig->render(kBlockS);
    const Voice& v = rig->e().voice(0);
    EXPECT_NEAR(v.pitch.eval(v.start), 1200.0, 1e-9);
    EXPECT_NEAR(v.pitch.eval(v.start + 0.0375), 1200.0 / M_E, 1.0);
}

TEST(NoteOn, AmModeKeepsIndexEnvelopeAtZero) {
    auto rig = make_rig();
    rig->str(Key::mode, "am");
    rig->num(Key::fmEnvAmt, 100);
    rig->key_down(60);
    rig->render(0.1);
    const Voice& v = rig->e().voice(0);
    // Exact equality is meant: in this mode an envelope amount of 100 must leave no trace, at the
    // start or later in the note.
    for (double dt : {0.0, 0.005, 0.05}) EXPECT_EQ(v.index_env.eval(v.start + dt), 0.0);
}

TEST(NoteOn, FmIndexEnvelopeRampsToPeak) {
    auto rig = make_rig();
    rig->num(Key::fmEnvAmt, 50);
    rig->num(Key::fmEnvAtk, 0.01);
    rig->key_down(60);
    rig->render(kBlockS);
    const Voice& v = rig->e().voice(0);
    // An amount of 50 gives a peak of 6 at the end of the 10 ms attack; 3 at half that time fits a
    // linear rise.
    EXPECT_NEAR(v.index_env.eval(v.start + 0.01), 6.0, 1e-9);
    EXPECT_NEAR(v.index_env.eval(v.start + 0.005), 3.0, 1e-9);
}

// Amplitude envelope after a second key in mono and legato: mono re-attacks to
// the velocity peak, legato keeps the sustain level; both change pitch.
struct ModeCase {
    std::string name;
    std::string mode;
    bool reattacks;
};

class MonoModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(MonoModes, SecondKeyMovesTheOneVoice) {
    auto rig = make_rig();
    rig->clean_sine();
    rig->str(Key::vMode, GetParam().mode);
    rig->num(Key::sus, 30);
    rig->num(Key::atk, 0.01);
    rig->num(Key::dec, 0.05);
    rig->key_down(60);
    // Half a second is ten times the decay setting, so the note is at its sustain level before the
    // second key arrives.
    rig->render(0.5);
    rig->key_down(67);
    const auto x = rig->render(0.5);
    EXPECT_EQ(rig->e().voice_count(), 1u);
    EXPECT_EQ(tag_kind(rig->e().voice(0).tag), TagKind::Mono);
    EXPECT_NEAR(measure_hz(x, 0.1, 0.4), 392.0, 1.5);
    // Envelope just after the change relative to the held level before it.
    const double sustain_level = peak_abs(x, 0.3, 0.45);
    // The reference above comes from the same buffer, late enough for a mono re-attack to have
    // settled back, so it serves both modes. Legato must already be near that level in these first
    // 30 ms.
    const double after = peak_abs(x, 0.0, 0.03);
    if (GetParam().reattacks) {
        EXPECT_GT(after, sustain_level * 2.5);  // peak 0.32 vs sustain 0.096
    } else {
        EXPECT_NEAR(after, sustain_level, sustain_level * 0.1);
    }
    // Releasing the newer key returns to the older held note.
    rig->key_up(67);
    const auto y = rig->render(0.3);
    EXPECT_NEAR(measure_hz(y, 0.1, 0.3), 261.6, 1.5);
    rig->key_up(60);
    rig->render(kBlockS);
    EXPECT_EQ(rig->sounding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(VoiceModes, MonoModes,
                         ::testing::Values(ModeCase{"mono", "mono", true}, ModeCase{"legato", "legato", false}),
                         [](const auto& info) { return info.param.name; });

TEST(MonoModes, SwitchToPolyReleasesTheMonoVoice) {
    auto rig = make_rig();
    rig->str(Key::vMode, "mono");
    rig->key_down(60);
    rig->render(0.1);
    // Key 60 is still down here; the mode change alone must release its voice. Two keys sounding
    // together afterwards show that poly is active.
    rig->str(Key::vMode, "poly");
    rig->render(kBlockS);
    EXPECT_EQ(rig->sounding(), 0u);
    rig->key_down(64);
    rig->key_down(67);
    rig->render(kBlockS);
    EXPECT_EQ(rig->sounding(), 2u);
}

TEST(MonoModes, KeyHeldFromPolyIsReleasedAfterSwitchToMono) {
    auto rig = make_rig();
    rig->key_down(60);
    rig->render(0.1);
    rig->str(Key::vMode, "mono");
    rig->render(kBlockS);
    // The voice was started in poly and outlives the switch; its key-up must still find it, or the
    // note would hang.
    rig->key_up(60);
    rig->render(kBlockS);
    EXPECT_EQ(rig->sounding(), 0u);
}

TEST(SustainEdit, SettledNotesMoveYoungNotesKeepTheirSustain) {
    auto rig = make_rig();
    rig->num(Key::atk, 0.01);
    rig->num(Key::dec, 0.03);
    rig->num(Key::sus, 50);
    rig->key_down(60, 1.0f);
    rig->render(1.2);
    // Older than the attack (now 1 s) + 50 ms: only the first note qualifies.
    rig->num(Key::atk, 1.0);
    rig->key_down(64, 1.0f);
    rig->render(0.1);
    // The first note is about 1.3 s old, beyond the 1.05 s limit, and the second about 0.1 s, so
    // the edit reaches just the first.
    rig->num(Key::sus, 20);
    rig->render(kBlockS);
    const Engine& e = rig->e();
    const double t = e.now();
    EXPECT_NEAR(e.voice(0).amp.eval(t + 1.0), 0.32 * 0.20, 1e-4);
    // The level falls from 0.32 x 0.50 = 0.16 towards 0.064 with an 80 ms time constant. One
    // constant on, 0.096 / e, about 0.035, is left of the gap.
    EXPECT_NEAR(e.voice(0).amp.eval(t + 0.08) - 0.064, (0.16 - 0.064) / M_E, 0.01);
    EXPECT_NEAR(e.voice(1).amp.eval(e.voice(1).start + 5.0), 0.32 * 0.50, 1e-3);
}

TEST(SustainPedal, KeyUpsWaitAndReplayInOrder) {
    auto rig = make_rig();
    rig->str(Key::vMode, "mono");
    rig->send(Cmd::flag(CmdKind::Sustain, true));
    rig->key_down(60);
    rig->key_down(64);
    rig->render(kBlockS);
    rig->key_up(60);
    rig->key_up(64);
    rig->render(0.1);
    EXPECT_EQ(rig->sounding(), 1u) << "the pedal holds the mono voice";
    rig->send(Cmd::flag(CmdKind::Sustain, false));
    rig->render(kBlockS);
    // In press order 60 then 64: releasing 60 (not sounding) changes nothing,
    // releasing 64 empties the stack. The reverse order would glide to 60 first.
    EXPECT_EQ(rig->sounding(), 0u);
    // The released voice is still listed while it fades, so its last note can be read; 60 here
    // would mean the voice had moved back.
    EXPECT_EQ(static_cast<int>(std::lround(rig->e().voice(0).note)), 64);
    EXPECT_TRUE(rig->e().clock.sustained.empty());
}

TEST(SustainPedal, RepressedKeyIsNoLongerHeldBack) {
    auto rig = make_rig();
    rig->send(Cmd::flag(CmdKind::Sustain, true));
    rig->key_down(60);
    rig->render(kBlockS);
    rig->key_up(60);
    rig->render(kBlockS);
    rig->key_down(60);  // retriggers, and its key-up is no longer pending
    rig->render(kBlockS);
    rig->send(Cmd::flag(CmdKind::Sustain, false));
    rig->render(kBlockS);
    // The voice of the first press was released by the retrigger and is not counted. A key-up left
    // over from that press would release the new voice and give 0.
    EXPECT_EQ(rig->sounding(), 1u);
}

TEST(SustainPedal, HoldKeepsPolyVoicesAfterKeyUp) {
    auto rig = make_rig();
    rig->send(Cmd::flag(CmdKind::Hold, true));
    rig->key_down(60);
    rig->render(kBlockS);
    rig->key_up(60);
    rig->render(0.1);
    EXPECT_EQ(rig->sounding(), 1u);
}

TEST(Release, NoteOffReleasesNewestMatchingVoiceOnce) {
    auto rig = make_rig();
    rig->send(Cmd::note_on(make_tag(TagKind::Demo, 60), 60, 1.0f));
    rig->render(kBlockS);
    rig->send(Cmd::note_on(make_tag(TagKind::Mono, 64), 64, 1.0f));
    rig->render(kBlockS);
    rig->send(Cmd::note_off(make_tag(TagKind::Mono, 10)));  // Mono matches whatever the note
    rig->render(kBlockS);
    const Engine& e = rig->e();
    ASSERT_EQ(e.voice_count(), 2u);
    EXPECT_FALSE(e.voice(0).released_by(e.now()));
    EXPECT_TRUE(e.voice(1).released_by(e.now()));
    // release_end is finite once a release has been set. It is saved so that exact equality can
    // show the second call left it untouched.
    const double end = e.voice(1).release_end;
    EXPECT_TRUE(std::isfinite(end));
    rig->e().release_voice_at(1, 5.0, 0.0);  // a second release is ignored
    EXPECT_EQ(e.voice(1).release_end, end);
}

}  // namespace
}  // namespace tessaphon
