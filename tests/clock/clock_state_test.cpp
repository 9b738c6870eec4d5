// ClockState lists: fixed capacities, drop-when-full, pool seeding.
#include "clock/clock_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaphon {
namespace {

// Checks the clock's fixed-size state by pushing its containers past their limits and reading back
// what survived. The lists and the operation queue refuse new entries once full, while the step
// mark ring gives up its oldest entry instead, so the two kinds lose opposite ends of the data.
// The last part covers the voice tag rules, where the tag's kind decides whether the note or the
// serial must agree.
TEST(ClockState, OperationQueueDropsPast256) {
    ClockState cs;
    int accepted = 0;
    // Values 0 to 255 are accepted; the 44 pushes from 256 to 299 return false and leave the queue
    // unchanged.
    for (int i = 0; i < 300; ++i) accepted += cs.push_op({.kind = OpKind::ShValue, .value = double(i)}) ? 1 : 0;
    EXPECT_EQ(accepted, 256);
    EXPECT_EQ(cs.ops.size(), 256u);
    EXPECT_DOUBLE_EQ(cs.ops.back().value, 255.0) << "the oldest operations are kept";
}

TEST(ClockState, SeedPoolKeepsFirstOccurrenceOrder) {
    ClockState cs;
    for (int n : {64, 60, 64}) cs.keys_down.push_back(static_cast<std::uint8_t>(n));
    for (int n : {67, 60}) cs.extra_held.push_back(static_cast<std::uint8_t>(n));
    for (int n : {72, 67}) cs.sustained.push_back(static_cast<std::uint8_t>(n));
    // A stale entry that must be gone afterwards: seeding replaces the pool rather than adding to
    // it. The sources are read as keys_down, extra_held, then sustained, and a note already taken
    // is skipped.
    cs.arp_pool.push_back(1);
    cs.seed_pool_from_held();
    EXPECT_EQ(std::vector<int>(cs.arp_pool.begin(), cs.arp_pool.end()), (std::vector<int>{64, 60, 67, 72}));
}

TEST(ClockState, DefaultsMatchAFreshClock) {
    const ClockState cs;
    EXPECT_EQ(cs.held_seq_tag, kNoTag);
    EXPECT_EQ(cs.last_arp_note, ClockState::kNoNote);
    EXPECT_EQ(cs.seq_root, 60u);
    EXPECT_EQ(cs.cur_step, ClockState::kNoStep);
    EXPECT_DOUBLE_EQ(cs.drift_walk.next_time, 0.4);
    EXPECT_DOUBLE_EQ(cs.sh_period, 0.5);
    EXPECT_FALSE(cs.arp_on || cs.seq_on || cs.hold || cs.sustain || cs.sh_active);
}

TEST(FixedList, RemoveKeepsOrderAndFullListDrops) {
    FixedList<std::uint8_t, 4> l;
    // Duplicates are stored, so 1, 2, 1, 3 fill the four places and 9 is dropped. Removing 1 then
    // takes out both copies.
    for (int n : {1, 2, 1, 3, 9}) l.push_back(static_cast<std::uint8_t>(n));
    EXPECT_TRUE(l.full());
    EXPECT_FALSE(l.contains(9));
    EXPECT_TRUE(l.remove(1));
    EXPECT_EQ(std::vector<int>(l.begin(), l.end()), (std::vector<int>{2, 3}));
    EXPECT_FALSE(l.remove(7));
    l.erase(l.begin());
    EXPECT_EQ(std::vector<int>(l.begin(), l.end()), (std::vector<int>{3}));
}

TEST(StepMarkRing, OverwritesOldestWhenFull) {
    StepMarkRing r;
    for (int i = 0; i < 40; ++i) r.push({double(i), static_cast<std::uint8_t>(i)});
    // 40 pushes into 32 places overwrite marks 0 to 7, which leaves 8 at the front.
    EXPECT_EQ(r.size(), 32u);
    EXPECT_EQ(r.front().step, 8);
    r.pop_front();
    EXPECT_EQ(r.front().step, 9);
}

struct TagCase {
    const char* name;
    std::uint64_t a, b;
    bool match;
};
class VoiceTags : public ::testing::TestWithParam<TagCase> {};
TEST_P(VoiceTags, MatchRules) { EXPECT_EQ(tags_match(GetParam().a, GetParam().b), GetParam().match); }
// Key and Demo tags compare notes and ignore the serial, Arp and Seq compare serials and ignore
// the note, and Mono ignores the note. kNoTag does not match even itself.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VoiceTags,
    ::testing::Values(TagCase{"key_same_note", make_tag(TagKind::Key, 60, 1), make_tag(TagKind::Key, 60, 2), true},
                      TagCase{"key_other_note", make_tag(TagKind::Key, 60), make_tag(TagKind::Key, 61), false},
                      TagCase{"mono_any_note", make_tag(TagKind::Mono, 60), make_tag(TagKind::Mono, 40), true},
                      TagCase{"arp_by_serial", make_tag(TagKind::Arp, 60, 7), make_tag(TagKind::Arp, 72, 7), true},
                      TagCase{"arp_other_serial", make_tag(TagKind::Arp, 60, 7), make_tag(TagKind::Arp, 60, 8), false},
                      TagCase{"seq_by_serial", make_tag(TagKind::Seq, 1, 3), make_tag(TagKind::Seq, 2, 3), true},
                      TagCase{"demo_by_note", make_tag(TagKind::Demo, 50), make_tag(TagKind::Demo, 50, 9), true},
                      TagCase{"kinds_differ", make_tag(TagKind::Key, 60), make_tag(TagKind::Demo, 60), false},
                      TagCase{"none_never", kNoTag, kNoTag, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
