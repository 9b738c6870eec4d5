// The clock inside the engine: arpeggiator and sequencer voices, pump,
// tempo-synced rates, LFO 2 sample-and-hold and drift, measured on renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "clock/rig.h"
#include "state/seq_pattern.h"

namespace tessaphon {
namespace {

using clock_test::make_rig;
using clock_test::measure_hz;
using clock_test::Rig;

// Drives a complete engine through the Rig and reads back what its clock did. Tests edit
// parameters or press keys, render at least one block of this length so that the engine takes the
// change in, then look at voices, automation curves or the rendered sound. Voices are followed by
// tag, whose kind tells arpeggiator and sequencer notes from played keys. Most expected times
// assume the starting tempo of 120 BPM.
constexpr double kBlockS = 128.0 / Rig::kRate;

// A copy of what the tests need, because the voice itself may have ended by the time they compare.
struct Started {
    std::uint64_t tag;
    float note;
    double start;
    float peak;
};

// Renders block by block and collects every voice that appeared, in start order.
std::vector<Started> collect_starts(Rig& rig, double seconds, TagKind kind) {
    std::vector<Started> out;
    std::set<std::uint64_t> seen;
    for (double t = 0; t < seconds; t += kBlockS) {
        rig.render(kBlockS);
        const Engine& e = rig.e();
        for (std::size_t i = 0; i < e.voice_count(); ++i) {
            const Voice& v = e.voice(i);
            // A voice is present for many blocks and its index may shift as others end, so the tag
            // decides whether it is new. voice_peaks runs parallel to the voices and is read at
            // the same index.
            if (tag_kind(v.tag) == kind && seen.insert(v.tag).second)
                out.push_back({v.tag, v.note, v.start, e.voice_peaks[i]});
        }
    }
    std::sort(out.begin(), out.end(), [](const Started& a, const Started& b) { return a.start < b.start; });
    return out;
}

// Fills the leading steps and leaves the rest at their defaults, then returns the text form that
// Key::seqPat takes.
std::string pattern(std::initializer_list<SeqStep> first) {
    SeqPattern p{};
    std::size_t i = 0;
    for (const auto& s : first) p[i++] = s;
    return seq_serialize(p);
}

TEST(ArpEngine, UpdownFromHeldKeys) {
    auto rig = make_rig();
    rig->str(Key::arpMode, "updown");
    rig->num(Key::arpOct, 1);
    rig->str(Key::arpDiv, "1/16");
    // Pressed out of order and before the arpeggiator is on: the keys already down must enter its
    // pool, and "updown" must sort them.
    for (int n : {64, 60, 67}) rig->key_down(n);
    rig->render(kBlockS);
    rig->send(Cmd::flag(CmdKind::Arp, true));
    rig->render(kBlockS);
    EXPECT_EQ(rig->sounding(), 0u) << "held key voices fade when the arpeggiator starts";
    const auto st = collect_starts(*rig, 1.2, TagKind::Arp);
    ASSERT_GE(st.size(), 8u);
    const std::vector<float> expected{60, 64, 67, 64, 60, 64, 67, 64};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(st[i].note, expected[i]) << i;
        if (i > 0) {
            EXPECT_NEAR(st[i].start - st[i - 1].start, 0.125, 1e-9);
        }
    }
}

TEST(ArpEngine, FirstKeyPlaysWithin30ms) {
    auto rig = make_rig();
    rig->send(Cmd::flag(CmdKind::Arp, true));
    // The arpeggiator idles with an empty pool for a while, so the key meets a running clock and
    // not a freshly started one.
    rig->render(0.3);
    const double pressed = rig->e().now();
    rig->key_down(62);
    const auto st = collect_starts(*rig, 0.1, TagKind::Arp);
    ASSERT_FALSE(st.empty());
    EXPECT_LE(st[0].start - pressed, 0.03 + 1e-9);
    EXPECT_EQ(st[0].note, 62.0f);
}

// A released key leaves the pool at once, but with Hold on the last note stays after its key goes
// up.
TEST(ArpEngine, KeyUpLeavesPoolUnlessHeld) {
    auto rig = make_rig();
    rig->send(Cmd::flag(CmdKind::Arp, true));
    rig->key_down(60);
    rig->key_down(64);
    rig->render(kBlockS);
    rig->key_up(64);
    rig->render(kBlockS);
    EXPECT_EQ(std::vector<int>(rig->e().clock.arp_pool.begin(), rig->e().clock.arp_pool.end()), std::vector<int>{60});
    rig->send(Cmd::flag(CmdKind::Hold, true));
    rig->key_up(60);
    rig->render(kBlockS);
    EXPECT_EQ(rig->e().clock.arp_pool.size(), 1u);
}

TEST(SeqEngine, SlideTiesOneVoiceAndRetunesWithin60ms) {
    auto rig = make_rig();
    rig->clean_sine();
    rig->num(Key::seqLen, 8);
    rig->str(Key::seqDiv, "1/8");  // 0.25 s steps at 120 BPM
    rig->str(Key::seqPat, pattern({{.gate = true, .slide = true}, {.gate = true, .note = 12}}));
    rig->send(Cmd::flag(CmdKind::Seq, true));
    // The first step comes 50 ms after the sequencer is switched on, the second one eighth later
    // at 0.30 s.
    const double step0 = 0.05, step1 = step0 + 0.25;  // switched on at time 0
    const auto x = rig->render(0.6);
    // The counter rises with each new voice, so 1 means that the slide retuned the running voice
    // and started no second one.
    EXPECT_EQ(rig->e().clock.seq_tag_counter, 1u) << "one voice across both steps";
    // The rendered sound lags behind the engine's clock, so the measuring windows are moved by
    // that delay.
    const double lag = rig->latency_s();
    EXPECT_NEAR(measure_hz(x, step0 + lag + 0.05, step1 + lag - 0.01), 261.63, 1.0);
    // Within 60 ms of step 1 the pitch is an octave up.
    EXPECT_NEAR(measure_hz(x, step1 + lag + 0.06, step1 + lag + 0.14), 523.25, 1.5);
}

TEST(SeqEngine, AccentPlaysFullVelocityAndKicksTheFilter) {
    auto rig = make_rig();
    // Without an envelope amount the filter would stay at its sustain target, so the rise measured
    // below comes from the accent alone.
    rig->num(Key::fltEnvAmt, 0);
    rig->str(Key::seqPat, pattern({{.gate = true, .accent = true}, {.gate = true}}));
    rig->send(Cmd::flag(CmdKind::Seq, true));
    const auto st = collect_starts(*rig, 0.35, TagKind::Seq);
    ASSERT_GE(st.size(), 2u);
    // The peak is velocity times 0.32: an accented step plays at 1.0, a plain one at 0.72.
    EXPECT_FLOAT_EQ(st[0].peak, 1.0f * 0.32f);
    EXPECT_FLOAT_EQ(st[1].peak, 0.72f * 0.32f);
    // The kick: 700 cents above the sustain target within a few ms, back by ~0.3 s.
    const Engine& e = rig->e();
    for (std::size_t i = 0; i < e.voice_count(); ++i) {
        const Voice& v = e.voice(i);
        if (v.tag != st[0].tag) continue;
        EXPECT_GT(v.flt_env1.eval(v.start + 0.02), v.flt_sus_target + 650.0);
        EXPECT_GT(v.flt_env2.eval(v.start + 0.02), v.flt_sus_target + 650.0);
        EXPECT_NEAR(v.flt_env1.eval(v.start + 0.6), v.flt_sus_target, 5.0);
    }
}

TEST(SeqEngine, AccentOpensTheFilterFurtherThanAPlainStep) {
    // With a filter envelope the attack ramp used to run over the kick: both peaked alike.
    auto rig = make_rig();
    rig->num(Key::fltEnvAmt, 2400);
    rig->str(Key::seqPat, pattern({{.gate = true, .accent = true}, {.gate = true}}));
    rig->send(Cmd::flag(CmdKind::Seq, true));
    const auto st = collect_starts(*rig, 0.35, TagKind::Seq);
    ASSERT_GE(st.size(), 2u);
    double top[2] = {0.0, 0.0};
    const Engine& e = rig->e();
    for (std::size_t i = 0; i < e.voice_count(); ++i) {
        const Voice& v = e.voice(i);
        for (int k = 0; k < 2; ++k) {
            if (v.tag != st[static_cast<std::size_t>(k)].tag) continue;
            // Samples the first 100 ms of the filter curve every 0.5 ms to find its highest point.
            for (double dt = 0.0; dt < 0.1; dt += 0.0005) top[k] = std::max(top[k], v.flt_env1.eval(v.start + dt));
            // Key tracking is taken out so that just the envelope and the kick are compared, both
            // in cents.
            top[k] -= v.kt_cents;
        }
    }
    EXPECT_NEAR(top[1], 2400.0, 1.0);        // the plain step: the envelope's own peak
    EXPECT_NEAR(top[0], 2400.0 + 250.0, 5.0);  // the accent: 250 cents further
}

TEST(ArpEngine, StepsCountAsReleasingOnlyFromTheirGateEnd) {
    auto rig = make_rig();
    // A thirty-second at 240 BPM is 31.25 ms, so several steps are already scheduled inside the
    // look-ahead at any moment here.
    rig->num(Key::arpBpm, 240);
    rig->str(Key::arpDiv, "1/32");
    rig->num(Key::rel, 0.05);
    rig->send(Cmd::flag(CmdKind::Arp, true));
    for (int n : {60, 64, 67, 71}) rig->key_down(n);
    rig->render(0.5);
    Engine& e = rig->e();
    const Snapshot lit = e.snapshot();
    // The held notes form a bit mask spread over two words, so both are counted.
    EXPECT_GT(std::popcount(lit.held[0]) + std::popcount(lit.held[1]), 0) << "the keyboard lights arpeggio notes";
    EXPECT_GE(rig->sounding(), 1u);
    // Arp off releases the steps already scheduled ahead: nothing starts afterwards.
    rig->send(Cmd::flag(CmdKind::Arp, false));
    rig->render(kBlockS);
    const double off = e.now();
    for (std::size_t i = 0; i < e.voice_count(); ++i) EXPECT_TRUE(e.voice(i).released_by(off)) << i;
    // 0.3 s is well beyond the 0.05 s release, so a voice still present would be one that was
    // never released.
    rig->render(0.3);
    EXPECT_EQ(e.voice_count(), 0u);
}

// `highest` is the last step index before the wrap, one less than the length.
struct LenCase {
    std::string name;
    double len;
    int highest;
};
class SeqEngineLength : public ::testing::TestWithParam<LenCase> {};

TEST_P(SeqEngineLength, DisplayedStepWraps) {
    auto rig = make_rig();
    rig->num(Key::seqLen, GetParam().len);
    rig->num(Key::arpBpm, 240);
    rig->send(Cmd::flag(CmdKind::Seq, true));
    std::vector<int> steps;
    // A sixteenth at 240 BPM is 0.0625 s, so this covers 20 steps and a margin of 0.2 s, enough to
    // pass the wrap at sixteen.
    for (double t = 0; t < 20 * 0.0625 + 0.2; t += kBlockS) {
        rig->render(kBlockS);
        // 0xff means that no step is shown yet. A step lasts many blocks, so repeats of the same
        // number are recorded once.
        const int s = rig->e().clock.cur_step;
        if (s != 0xff && (steps.empty() || steps.back() != s)) steps.push_back(s);
    }
    ASSERT_GE(steps.size(), 18u);
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], static_cast<int>(i % (GetParam().highest + 1)));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SeqEngineLength,
                         ::testing::Values(LenCase{"eight", 8, 7}, LenCase{"sixteen", 16, 15}),
                         [](const auto& info) { return info.param.name; });

// While the sequencer runs, a key sets the base note: 48 plus the step's 3 gives 51. The final
// loop makes sure the key got no voice of its own.
TEST(SeqEngine, KeyTransposesWithoutSounding) {
    auto rig = make_rig();
    rig->str(Key::seqPat, pattern({{.gate = true, .note = 3}, {.gate = true, .note = 3}}));
    rig->num(Key::seqLen, 8);
    rig->send(Cmd::flag(CmdKind::Seq, true));
    rig->key_down(48);
    const auto st = collect_starts(*rig, 0.3, TagKind::Seq);
    ASSERT_GE(st.size(), 2u);
    EXPECT_EQ(st[0].note, 51.0f);
    for (std::size_t i = 0; i < rig->e().voice_count(); ++i)
        EXPECT_EQ(tag_kind(rig->e().voice(i).tag), TagKind::Seq);
}

TEST(PumpEngine, DucksTo15PercentOnBeatsAndRestores) {
    auto rig = make_rig();
    rig->num(Key::pumpAmt, 100);
    rig->render(kBlockS);
    // The first beat falls 20 ms after the start of the block that took in the edit, which is one
    // block before the present time.
    const double first_beat = rig->e().now() + 0.02 - kBlockS;  // armed in the first block of the edit
    rig->render(1.2);
    Engine& e = rig->e();
    for (int b = 0; b < 2; ++b) {
        const double beat = first_beat + 0.5 * b;
        // The gain reaches its lowest point, 15 percent at full amount, about 29 ms after the
        // beat; beats are 0.5 s apart.
        EXPECT_NEAR(e.pump_gain.eval(beat + 0.029), 0.15, 0.01) << "beat " << b;
        EXPECT_GT(e.pump_gain.eval(beat + 0.45), 0.8) << "recovered before the next beat";
    }
    rig->num(Key::pumpAmt, 0);
    rig->render(kBlockS);
    const double off = e.now() - kBlockS;
    EXPECT_NEAR(e.pump_gain.eval(off + 0.5), 1.0, 1e-3);
}

TEST(SyncEngine, RatesFollowTempo) {
    auto rig = make_rig();
    rig->str(Key::lfo1Sync, "1/16");
    rig->str(Key::dlySync, "1/8.");
    rig->num(Key::lfo2Rate, 3.5);
    rig->render(kBlockS);
    Engine& e = rig->e();
    // A sixteenth at 120 BPM is 0.125 s, hence 8 Hz, and a dotted eighth is 0.25 x 1.5 = 0.375 s.
    // Evaluating a second ahead lets the glide to the new value settle.
    EXPECT_NEAR(e.lfo1_rate.eval(e.now() + 1.0), 8.0, 1e-6);
    EXPECT_NEAR(e.delay.time.eval(e.now() + 1.0), 0.375, 1e-6);
    EXPECT_NEAR(e.lfo2_rate.eval(e.now() + 1.0), 3.5, 1e-6);
    rig->num(Key::arpBpm, 60);
    rig->render(kBlockS);
    // Half the tempo halves the rate to 4 Hz and doubles the delay to 0.75 s.
    EXPECT_NEAR(e.lfo1_rate.eval(e.now() + 1.0), 4.0, 1e-6);
    EXPECT_NEAR(e.delay.time.eval(e.now() + 1.0), 0.75, 1e-6);
    rig->num(Key::lfoRate, 2.5);
    rig->render(kBlockS);
    rig->str(Key::lfo1Sync, "1/8T");  // not an LFO division: the free rate returns
    rig->render(kBlockS);
    EXPECT_NEAR(e.lfo1_rate.eval(e.now() + 1.0), 2.5, 1e-6);
}

// Distinct held values over one second of sample-and-hold.
int sh_changes(Rig& rig, double seconds) {
    int changes = 0;
    double last = rig.e().sh_value;
    for (double t = 0; t < seconds; t += kBlockS) {
        rig.render(kBlockS);
        // Counts changes of value, sampled once a block; the shortest period of 20 ms spans more
        // than seven blocks, so none is skipped.
        if (rig.e().sh_value != last) ++changes;
        last = rig.e().sh_value;
    }
    return changes;
}

struct ShCase {
    std::string name;
    double rate;
    double period;
    int min_changes, max_changes;
};
class SampleHold : public ::testing::TestWithParam<ShCase> {};

TEST_P(SampleHold, PeriodHasA20msFloor) {
    auto rig = make_rig();
    rig->str(Key::lfo2Wave, "sh");
    rig->num(Key::lfo2Rate, GetParam().rate);
    rig->render(kBlockS);
    // A rate of 100 Hz asks for 0.01 s and gets the 0.02 s floor, which allows at most 50 changes
    // in a second. A rate of 0 becomes a period of a million seconds, so nothing changes instead
    // of dividing by zero.
    EXPECT_DOUBLE_EQ(rig->e().clock.sh_period, GetParam().period);
    const int n = sh_changes(*rig, 1.0);
    EXPECT_GE(n, GetParam().min_changes);
    EXPECT_LE(n, GetParam().max_changes);
    EXPECT_LE(std::fabs(rig->e().sh_value), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleHold,
                         ::testing::Values(ShCase{"fast_rate_floored", 100, 0.02, 45, 50},
                                           ShCase{"ten_hz", 10, 0.1, 9, 10},
                                           ShCase{"zero_rate_holds", 0, 1e6, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// The held value must go back to zero when another wave is chosen, or its last random offset would
// stay in the sound.
TEST(SampleHold, LeavingShReturnsToZero) {
    auto rig = make_rig();
    rig->str(Key::lfo2Wave, "sh");
    rig->render(0.1);
    rig->str(Key::lfo2Wave, "sine");
    rig->render(kBlockS);
    EXPECT_EQ(rig->e().sh_value, 0.0);
    EXPECT_FALSE(rig->e().clock.sh_active);
}

TEST(DriftEngine, LevelsWanderWithinBoundsAndReturn) {
    auto rig = make_rig();
    rig->num(Key::drift, 100);
    // A level of 95 plus the largest offset of 18 would be 113, so this oscillator tests the cap
    // at 100. The other one at 39 can move freely between 21 and 57.
    rig->num(Key::lvl1, 95);
    rig->num(Key::lvl2, 39);
    rig->num(Key::sus, 100);
    rig->key_down(60);
    double lo1 = 100, hi1 = 0, lo2 = 100, hi2 = 0;
    for (double t = 0; t < 4.0; t += kBlockS) {
        rig->render(kBlockS);
        const Engine& e = rig->e();
        for (double o : e.clock.drift_walk.offsets) ASSERT_LE(std::fabs(o), 18.0);
        const Voice& v = e.voice(0);
        const double l1 = v.level[0].eval(e.now()), l2 = v.level[1].eval(e.now());
        lo1 = std::min(lo1, l1), hi1 = std::max(hi1, l1), lo2 = std::min(lo2, l2), hi2 = std::max(hi2, l2);
    }
    EXPECT_LE(hi1, 100.0);
    EXPECT_GE(lo2, 39.0 - 18.0);
    EXPECT_LE(hi2, 39.0 + 18.0);
    EXPECT_GT(hi2 - lo2, 0.5) << "the level actually drifts";
    rig->num(Key::drift, 0);
    rig->render(0.5);
    const Engine& e = rig->e();
    // With drift at 0 the level must settle exactly on its parameter value again, not stay where
    // the walk left it.
    EXPECT_NEAR(e.voice(0).level[1].eval(e.now() + 0.5), 39.0, 1e-6);
}

}  // namespace
}  // namespace tessaphon
