// Arpeggiator play orders and step timing, scheduled block by block as the
// engine does (128-frame blocks at 48 kHz).
#include "clock/arp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

// Tests the arpeggiator in its two stages. arp_build_seq turns the pool of notes into a play
// order, and arp_schedule walks that order and emits Start and Release actions a little ahead of
// the block time. ClockState carries the pool, the counters and the next step time from call to
// call, so `run` passes one state through successive blocks and joins their actions. Tests prepare
// that state with `armed` and often reduce the result with `starts`.
std::vector<int> build(std::string_view mode, int octaves, std::initializer_list<int> notes) {
    ClockState::NoteList pool;
    for (int n : notes) pool.push_back(static_cast<std::uint8_t>(n));
    FixedList<std::uint8_t, ClockState::kArpSeqCapacity> out;
    arp_build_seq(mode, octaves, pool, out);
    return {out.begin(), out.end()};
}

struct OrderCase {
    std::string name;
    std::string mode;
    int octaves;
    std::vector<int> pool;
    std::vector<int> expected;
};

class ArpOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ArpOrder, BuildsSequence) {
    const auto& c = GetParam();
    ClockState::NoteList pool;
    for (int n : c.pool) pool.push_back(static_cast<std::uint8_t>(n));
    FixedList<std::uint8_t, ClockState::kArpSeqCapacity> out;
    arp_build_seq(c.mode, c.octaves, pool, out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.expected);
}

// "updown" climbs and comes back without repeating either end: 60 64 67 is followed by 64 alone,
// and two notes have no inner note to add. "order" keeps duplicates and press order, and repeats
// the whole list 12 higher for each octave. In the last row 240 + 24 = 264 would not fit a byte,
// so it becomes 255.
INSTANTIATE_TEST_SUITE_P(
    Modes, ArpOrder,
    ::testing::Values(
        OrderCase{"up_sorts_and_dedups", "up", 1, {67, 60, 64, 60}, {60, 64, 67}},
        OrderCase{"up_two_octaves", "up", 2, {60, 64}, {60, 64, 72, 76}},
        OrderCase{"down", "down", 2, {60, 64}, {76, 72, 64, 60}},
        OrderCase{"updown_one_octave", "updown", 1, {60, 64, 67}, {60, 64, 67, 64}},
        OrderCase{"updown_two_octaves", "updown", 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64}},
        OrderCase{"updown_two_notes_no_fold", "updown", 1, {60, 64}, {60, 64}},
        OrderCase{"order_keeps_press_order", "order", 2, {67, 60, 67}, {67, 60, 67, 79, 72, 79}},
        OrderCase{"random_uses_up_set", "random", 1, {64, 60}, {60, 64}},
        OrderCase{"unknown_mode_is_up", "spiral", 1, {64, 60}, {60, 64}},
        OrderCase{"zero_octaves_empty", "up", 0, {60}, {}},
        OrderCase{"octaves_capped_at_255", "up", 3, {240}, {240, 252, 255}}),
    [](const auto& info) { return info.param.name; });

TEST(ArpOrder, EmptyPoolGivesEmptySequence) { EXPECT_TRUE(build("up", 2, {}).empty()); }

// 128 notes over ten octaves ask for more than the fixed list can hold; it has to fill up and stop
// there.
TEST(ArpOrder, SequenceStopsAtCapacity) {
    ClockState::NoteList pool;
    for (int n = 0; n < 128; ++n) pool.push_back(static_cast<std::uint8_t>(n));
    FixedList<std::uint8_t, ClockState::kArpSeqCapacity> out;
    arp_build_seq("updown", 10, pool, out);
    EXPECT_EQ(out.size(), ClockState::kArpSeqCapacity);
}

// Runs the scheduler over `seconds` of 128-frame blocks and returns every action.
std::vector<NoteAction> run(ClockState& cs, const ArpSettings& s, double seconds, double start = 0.0) {
    std::vector<NoteAction> all;
    // Blocks of about 2.7 ms are much shorter than the look-ahead, so the result also contains
    // steps lying a little past the requested time.
    const double block = 128.0 / 48000.0;
    for (double t0 = start; t0 < start + seconds; t0 += block) {
        NoteActions out;
        arp_schedule(cs, s, t0, out);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

std::vector<NoteAction> starts(const std::vector<NoteAction>& all) {
    std::vector<NoteAction> s;
    std::copy_if(all.begin(), all.end(), std::back_inserter(s),
                 [](const NoteAction& a) { return a.kind == NoteAction::Kind::Start; });
    return s;
}

// Gives a switched-on clock with its first step due at 0.03 s, the origin for the expected times
// below.
ClockState armed(std::initializer_list<int> notes) {
    ClockState cs;
    cs.arp_on = true;
    for (int n : notes) cs.arp_pool.push_back(static_cast<std::uint8_t>(n));
    cs.next_arp_time = 0.03;
    return cs;
}

TEST(ArpSchedule, UpdownPlaysFoldedOrderAtStepSpacing) {
    ClockState cs = armed({64, 67, 60});
    // An eighth note at 120 BPM lasts 60 / 120 / 2 = 0.25 s. The folded order has four entries, so
    // the fifth step is 60 again.
    ArpSettings s{.bpm = 120, .division = "1/8", .mode = "updown", .octaves = 1};
    const auto st = starts(run(cs, s, 2.0));
    ASSERT_GE(st.size(), 8u);
    const std::vector<int> expected{60, 64, 67, 64, 60, 64, 67, 64};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(static_cast<int>(st[i].note), expected[i]) << "step " << i;
        EXPECT_NEAR(st[i].time, 0.03 + 0.25 * static_cast<double>(i), 1e-9);
        EXPECT_FLOAT_EQ(st[i].velocity, 1.0f);
    }
}

TEST(ArpSchedule, EveryStartIsReleasedWithItsOwnTagAfterTheGate) {
    ClockState cs = armed({60, 64});
    ArpSettings s{.bpm = 120, .division = "1/16", .gate = 40, .rel_s = 0.2};
    const auto all = run(cs, s, 1.0);
    std::set<std::uint64_t> tags;
    // Pairs are read two at a time because the scheduler emits each Start directly followed by its
    // Release.
    for (std::size_t i = 0; i < all.size(); i += 2) {
        ASSERT_EQ(all[i].kind, NoteAction::Kind::Start);
        ASSERT_EQ(all[i + 1].kind, NoteAction::Kind::Release);
        EXPECT_EQ(all[i].tag, all[i + 1].tag);
        EXPECT_EQ(tag_kind(all[i].tag), TagKind::Arp);
        // A sixteenth at 120 BPM is 0.125 s, and a gate of 40 percent holds it for 0.05 s.
        EXPECT_NEAR(all[i + 1].time - all[i].time, 0.125 * 0.4, 1e-9);
        EXPECT_DOUBLE_EQ(all[i + 1].rel_s, 0.2);
        tags.insert(all[i].tag);
    }
    // A shared tag would let one step's release end another step's voice.
    EXPECT_EQ(tags.size() * 2, all.size()) << "tags must be unique";
}

TEST(ArpSchedule, ShortGateAtFastTempoLastsAtLeast25ms) {
    ClockState cs = armed({60});
    // At 300 BPM a thirty-second lasts 0.2 / 8 = 0.025 s, and 5 percent of it would be 1.25 ms.
    // The floor raises that to 25 ms, here the whole step.
    ArpSettings s{.bpm = 300, .division = "1/32", .gate = 5};
    const auto all = run(cs, s, 0.5);
    ASSERT_GE(all.size(), 4u);
    EXPECT_NEAR(all[1].time - all[0].time, 0.025, 1e-12);
}

TEST(ArpSchedule, LooksAheadNoFurtherThan120ms) {
    ClockState cs = armed({60});
    ArpSettings s{.bpm = 120, .division = "1/32"};
    NoteActions out;
    arp_schedule(cs, s, 1.0, out);  // clock fell behind: catches up to the window
    for (const auto& a : out)
        if (a.kind == NoteAction::Kind::Start) {
            EXPECT_LT(a.time, 1.12);
        }
    // The next step must lie at or beyond 1.0 + 0.12, which shows that a single call filled the
    // window from the old time of 0.03 s.
    EXPECT_GE(cs.next_arp_time, 1.12);
}

struct SwingCase {
    std::string name;
    double swing;
    double odd_delay_in_steps;
};

class ArpSwing : public ::testing::TestWithParam<SwingCase> {};

TEST_P(ArpSwing, OddStepsShiftBySwing) {
    ClockState cs = armed({60, 64, 67});
    ArpSettings s{.bpm = 120, .division = "1/8", .swing = GetParam().swing};
    const auto st = starts(run(cs, s, 3.0));
    ASSERT_GE(st.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const double grid = 0.03 + 0.25 * static_cast<double>(i);
        // Just the odd steps move. The even ones stay on the grid, so swing never changes the
        // overall tempo.
        const double shift = i % 2 == 1 ? GetParam().odd_delay_in_steps * 0.25 : 0.0;
        EXPECT_NEAR(st[i].time, grid + shift, 1e-9) << "step " << i;
    }
}

// The delay is (swing - 50) / 50 of a step: 75 gives 0.5, or 0.125 s on a 0.25 s step, and 60
// gives 0.2.
INSTANTIATE_TEST_SUITE_P(Swing, ArpSwing,
                         ::testing::Values(SwingCase{"straight", 50, 0.0}, SwingCase{"heavy", 75, 0.5},
                                           SwingCase{"light", 60, 0.2}),
                         [](const auto& info) { return info.param.name; });

TEST(ArpSchedule, RandomNeverRepeatsAndVisitsEveryNote) {
    ClockState cs = armed({60, 64});
    ArpSettings s{.bpm = 240, .division = "1/32", .mode = "random", .octaves = 2};
    const auto st = starts(run(cs, s, 10.0));
    // A thirty-second at 240 BPM is 0.03125 s, so ten seconds hold about 320 steps, enough for
    // four notes to turn up.
    ASSERT_GT(st.size(), 300u);
    std::set<int> seen;
    for (std::size_t i = 0; i < st.size(); ++i) {
        seen.insert(static_cast<int>(st[i].note));
        if (i > 0) {
            EXPECT_NE(st[i].note, st[i - 1].note) << "step " << i;
        }
    }
    EXPECT_EQ(seen, (std::set<int>{60, 64, 72, 76}));
}

// With a single note the no-repeat rule cannot be met, and the scheduler has to play on instead of
// searching for another.
TEST(ArpSchedule, RandomWithOneNoteRepeatsIt) {
    ClockState cs = armed({62});
    ArpSettings s{.bpm = 120, .mode = "random"};
    const auto st = starts(run(cs, s, 1.0));
    ASSERT_GE(st.size(), 3u);
    for (const auto& a : st) EXPECT_EQ(static_cast<int>(a.note), 62);
}

// While no key is held the next step is kept 30 ms ahead of the current time, so no backlog builds
// up. Zeroed counters make the next phrase begin with the first note on an even, unswung step.
TEST(ArpSchedule, EmptyPoolWaitsAndResetsCounters) {
    ClockState cs = armed({});
    cs.arp_index = 5;
    cs.arp_step_count = 3;
    ArpSettings s;
    NoteActions out;
    arp_schedule(cs, s, 2.0, out);
    EXPECT_TRUE(out.empty());
    EXPECT_DOUBLE_EQ(cs.next_arp_time, 2.03);
    EXPECT_EQ(cs.arp_index, 0u);
    EXPECT_EQ(cs.arp_step_count, 0u);
    // A key arriving now plays within 30 ms.
    cs.arp_pool.push_back(60);
    // Goes on one block after the call above, with the same state.
    const auto st = starts(run(cs, s, 0.2, 2.0 + 128.0 / 48000.0));
    ASSERT_FALSE(st.empty());
    EXPECT_LE(st[0].time - 2.0, 0.03 + 1e-9);
}

// The pool has a note but the built sequence is empty. Time must still advance, or raising the
// octaves later would set off a burst of overdue steps.
TEST(ArpSchedule, ZeroOctavesPlaysNothingButKeepsTime) {
    ClockState cs = armed({60});
    ArpSettings s{.octaves = 0};
    const auto all = run(cs, s, 1.0);
    EXPECT_TRUE(all.empty());
    EXPECT_GE(cs.next_arp_time, 1.0);
}

}  // namespace
}  // namespace tessaphon
