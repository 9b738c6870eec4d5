// Sequencer scheduling: loop length, slides and ties, accents, ratchets.
#include "clock/sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

// One render block, 128 frames at 48 kHz or about 2.67 ms, which is how far each scheduling call
// moves on.
constexpr double kBlock = 128.0 / 48000.0;
constexpr double kStep = 0.125;  // 1/16 at 120 BPM

struct Run {
    std::vector<NoteAction> actions;
    std::vector<ClockOp> ops;
    std::vector<StepMark> marks;
};

// Calls the scheduler once per block from time 0 and collects what it puts out. The clock state
// comes in by reference, so a test can still inspect it after the run.
Run run(ClockState& cs, const SeqSettings& s, double seconds) {
    Run r;
    for (double t0 = 0.0; t0 < seconds; t0 += kBlock) {
        NoteActions out;
        seq_schedule(cs, s, t0, out);
        r.actions.insert(r.actions.end(), out.begin(), out.end());
        r.ops.insert(r.ops.end(), cs.ops.begin(), cs.ops.end());
        // The ops were copied just above. Left in place they would be collected again on the next
        // block, and the tests that count them would fail.
        cs.ops.clear();
        // Emptying the mark ring in each block keeps long runs complete, since the ring drops its
        // oldest marks once it is full.
        while (!cs.step_marks.empty()) {
            r.marks.push_back(cs.step_marks.front());
            cs.step_marks.pop_front();
        }
    }
    return r;
}

std::vector<NoteAction> of_kind(const Run& r, NoteAction::Kind k) {
    std::vector<NoteAction> v;
    std::copy_if(r.actions.begin(), r.actions.end(), std::back_inserter(v),
                 [k](const NoteAction& a) { return a.kind == k; });
    return v;
}

// Sequencer switched on with its first step due at 0.05 s, so at the default tempo step k falls at
// 0.05 + 0.125 k. The expected times below all start from that offset.
ClockState running() {
    ClockState cs;
    cs.seq_on = true;
    cs.next_seq_time = 0.05;
    return cs;
}

// The cast is required: a non-constant int does not convert to int8_t inside braces. Steps a test
// leaves untouched act as rests.
SeqStep on(int note = 0) { return {.gate = true, .note = static_cast<std::int8_t>(note)}; }

struct LengthCase {
    std::string name;
    // The length as passed in the settings; loop is the step count it must lead to, so 8.4 plays 8
    // steps and 12 plays 16.
    double length;
    int loop;
};

class SeqLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SeqLength, StepIndicesWrap) {
    ClockState cs = running();
    for (int i = 0; i < 16; ++i) cs.pattern[i] = on(i);
    const auto r = run(cs, {.length = GetParam().length}, 40 * kStep);
    // Steps fall before 5 s up to k = 39. Asking for 36 leaves some slack and still covers two
    // wraps of a 16-step loop, at k = 16 and k = 32.
    ASSERT_GE(r.marks.size(), 36u);
    for (std::size_t k = 0; k < r.marks.size(); ++k) {
        EXPECT_EQ(r.marks[k].step, k % GetParam().loop);
        EXPECT_NEAR(r.marks[k].time, 0.05 + kStep * static_cast<double>(k), 1e-9);
    }
    const auto st = of_kind(r, NoteAction::Kind::Start);
    // Every step is gated and plays its own index above the root of 60, so starts match steps one
    // for one. In an 8-step loop start 9 must play 61 again, not 69.
    for (std::size_t k = 0; k < st.size(); ++k) EXPECT_EQ(st[k].note, 60.0f + static_cast<float>(k % GetParam().loop));
}

INSTANTIATE_TEST_SUITE_P(Lengths, SeqLength,
                         ::testing::Values(LengthCase{"eight", 8, 8}, LengthCase{"sixteen", 16, 16},
                                           LengthCase{"eight_rounds", 8.4, 8}, LengthCase{"other_is_sixteen", 12, 16}),
                         [](const auto& info) { return info.param.name; });

TEST(SeqSchedule, RootTransposesAndVelocityFollowsAccent) {
    ClockState cs = running();
    cs.seq_root = 48;
    cs.pattern[0] = on(7);
    cs.pattern[1] = on(-5);
    cs.pattern[1].accent = true;
    const auto r = run(cs, {.length = 8}, 2 * kStep);
    const auto st = of_kind(r, NoteAction::Kind::Start);
    ASSERT_EQ(st.size(), 2u);
    // Note offsets are added to the root: 48 + 7 = 55, and 48 - 5 = 43 for the second step.
    EXPECT_EQ(st[0].note, 55.0f);
    EXPECT_FLOAT_EQ(st[0].velocity, 0.72f);
    EXPECT_EQ(st[1].note, 43.0f);
    EXPECT_FLOAT_EQ(st[1].velocity, 1.0f);
    // Only the accented step queues an op. It carries the tag and time of that step's start, which
    // ties the kick to the right voice.
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(r.ops[0].kind, OpKind::AccentKick);
    EXPECT_EQ(r.ops[0].tag, st[1].tag);
    EXPECT_DOUBLE_EQ(r.ops[0].time, st[1].time);
}

TEST(SeqSchedule, SlideTiesOneVoiceAndRetunesWithin60ms) {
    ClockState cs = running();
    cs.pattern[0] = on(0);
    cs.pattern[0].slide = true;
    cs.pattern[1] = on(5);
    cs.pattern[1].accent = true;
    // A 1/16 at 60 BPM lasts 0.25 s, so the steps fall at 0.05, 0.30 and 0.55 s, and the run ends
    // just after the third.
    const auto r = run(cs, {.bpm = 60, .gate = 50, .length = 8}, 0.05 + 2 * 0.25 + 0.01);
    const auto st = of_kind(r, NoteAction::Kind::Start);
    const auto rel = of_kind(r, NoteAction::Kind::Release);
    const auto tune = of_kind(r, NoteAction::Kind::Retune);
    ASSERT_EQ(st.size(), 1u) << "the slid-into step must not start a voice";
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0].tag, st[0].tag);
    // The tied voice is let go by the gate of the second step, 0.30 + 0.125 = 0.425 s. Its own
    // gate would have ended it at 0.175 s, before the slide.
    EXPECT_NEAR(rel[0].time, 0.05 + 0.25 + 0.25 * 0.5, 1e-9);
    ASSERT_EQ(tune.size(), 1u);
    EXPECT_EQ(tune[0].tag, st[0].tag);
    EXPECT_EQ(tune[0].note, 65.0f);
    EXPECT_NEAR(tune[0].time, 0.30, 1e-9);
    EXPECT_DOUBLE_EQ(tune[0].rel_s, 0.06);  // clamp(0.8 × 0.25 s) → 60 ms
    // The retune runs before the tie's release, which would mark the voice releasing.
    const auto pos = [&](NoteAction::Kind k) {
        return std::find_if(r.actions.begin(), r.actions.end(), [k](const NoteAction& a) { return a.kind == k; });
    };
    EXPECT_LT(pos(NoteAction::Kind::Retune), pos(NoteAction::Kind::Release));
    ASSERT_EQ(r.ops.size(), 1u);
    EXPECT_EQ(r.ops[0].kind, OpKind::AccentKick);
    // The accented step starts no voice of its own, so its kick goes to the voice held over from
    // the first step.
    EXPECT_EQ(r.ops[0].tag, st[0].tag);
}

TEST(SeqSchedule, SlideGlideFloorAtVeryShortSteps) {
    ClockState cs = running();
    cs.pattern[0] = on(0);
    cs.pattern[0].slide = true;
    cs.pattern[1] = on(2);
    // A 1/32 at 2000 BPM lasts 60 / 2000 / 8 = 3.75 ms. Four fifths of that is 3 ms, which the 8
    // ms floor for the glide replaces.
    const auto r = run(cs, {.bpm = 2000, .division = "1/32", .length = 8}, 0.1);
    const auto tune = of_kind(r, NoteAction::Kind::Retune);
    ASSERT_FALSE(tune.empty());
    EXPECT_DOUBLE_EQ(tune[0].rel_s, 0.008);
}

TEST(SeqSchedule, ChainedSlidesHoldUntilTheLastStep) {
    ClockState cs = running();
    for (int i = 0; i < 3; ++i) {
        cs.pattern[i] = on(i);
        // Steps 0 and 1 slide and step 2 does not, so one voice is retuned twice and released
        // once, by the gate of step 2.
        cs.pattern[i].slide = i < 2;
    }
    const auto r = run(cs, {.length = 8}, 0.05 + 3 * kStep + 0.001);
    EXPECT_EQ(of_kind(r, NoteAction::Kind::Start).size(), 1u);
    EXPECT_EQ(of_kind(r, NoteAction::Kind::Release).size(), 1u);
    EXPECT_EQ(of_kind(r, NoteAction::Kind::Retune).size(), 2u);
}

TEST(SeqSchedule, SlideIntoRatchetDoesNotTie) {
    ClockState cs = running();
    cs.pattern[0] = on(0);
    cs.pattern[0].slide = true;
    cs.pattern[1] = on(3);
    cs.pattern[1].ratchet = 2;
    const auto r = run(cs, {.gate = 50, .length = 8}, 0.05 + 2 * kStep + 0.001);
    const auto st = of_kind(r, NoteAction::Kind::Start);
    const auto rel = of_kind(r, NoteAction::Kind::Release);
    // One start for step 0 and two for the ratchet: a slide into a ratcheted step is ignored, and
    // each hit gets a voice and tag of its own.
    ASSERT_EQ(st.size(), 3u);
    EXPECT_TRUE(of_kind(r, NoteAction::Kind::Retune).empty());
    // First note ends on its own gate; the ratchet's two hits are half a step apart.
    EXPECT_NEAR(rel[0].time, 0.05 + kStep * 0.5, 1e-9);
    EXPECT_NEAR(st[1].time, 0.05 + kStep, 1e-9);
    EXPECT_NEAR(st[2].time, 0.05 + 1.5 * kStep, 1e-9);
    EXPECT_NE(st[1].tag, st[2].tag);
    for (std::size_t k = 1; k < 3; ++k) {
        // Releases are looked up by tag, so the check does not depend on the order in which they
        // were emitted.
        const auto it = std::find_if(rel.begin(), rel.end(), [&](const NoteAction& a) { return a.tag == st[k].tag; });
        ASSERT_NE(it, rel.end());
        // Each hit is gated against its share of the step: 62.5 ms × 50 % = 31.25 ms, above the 20
        // ms floor for ratchet hits.
        EXPECT_NEAR(it->time - st[k].time, std::max(kStep / 2 * 0.5, 0.02), 1e-9);
    }
}

TEST(SeqSchedule, RestAfterSlideReleasesHeldNoteAtItsStart) {
    ClockState cs = running();
    cs.pattern[0] = on(0);
    cs.pattern[0].slide = true;
    cs.pattern[1] = on(0);
    cs.pattern[1].slide = true;  // would tie into step 2, but step 2 rests
    const auto r = run(cs, {.length = 8}, 0.05 + 3 * kStep + 0.001);
    const auto rel = of_kind(r, NoteAction::Kind::Release);
    ASSERT_EQ(rel.size(), 1u);
    // Step 1 finds a rest ahead and does not tie, so its default gate applies: 0.175 + 0.075 =
    // 0.25 s, before the rest begins at 0.30 s.
    EXPECT_NEAR(rel[0].time, 0.05 + kStep + std::max(kStep * 0.6, 0.025), 1e-9);
    // With the voice released no tag may stay held, or a later step could tie to a note that has
    // ended.
    EXPECT_EQ(cs.held_seq_tag, kNoTag);
}

TEST(SeqSchedule, GateDefaultsTo60PercentWithA25msFloor) {
    ClockState cs = running();
    cs.pattern[0] = on(0);
    // The run ends at 0.06 s although the release is due at 0.125 s: a release is emitted when its
    // step is scheduled, not when it falls due.
    auto r = run(cs, {.gate = 0, .length = 8}, 0.06);
    auto rel = of_kind(r, NoteAction::Kind::Release);
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_NEAR(rel[0].time - 0.05, 0.6 * kStep, 1e-9);

    ClockState fast = running();
    fast.pattern[0] = on(0);
    // Here a step lasts 12.5 ms and 5 % of it is 0.625 ms, so the floor decides, and the note
    // outlasts its own step.
    r = run(fast, {.bpm = 600, .division = "1/32", .gate = 5, .length = 8}, 0.06);
    rel = of_kind(r, NoteAction::Kind::Release);
    ASSERT_FALSE(rel.empty());
    EXPECT_NEAR(rel[0].time - 0.05, 0.025, 1e-9);
}

TEST(SeqSchedule, StepMarkRingKeepsNewest32) {
    ClockState cs = running();
    SeqSettings s{.bpm = 120, .division = "1/16"};
    // Calls the scheduler directly, because run() empties the ring after each block and it would
    // never fill.
    for (double t0 = 0.0; t0 < 40 * kStep; t0 += kBlock) {
        NoteActions out;
        seq_schedule(cs, s, t0, out);
    }
    ASSERT_EQ(cs.step_marks.size(), StepMarkRing::kCapacity);
    const auto steps = cs.seq_step_count;
    // The newest mark belongs to step count - 1 and the oldest of 32 to count - 32. The mask wraps
    // that to the 16-step loop: a count of 40 gives step 8.
    EXPECT_EQ(cs.step_marks.front().step, (steps - 32) & 15);
}

}  // namespace
}  // namespace tessaphon
