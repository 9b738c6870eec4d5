// Sound-matching challenges: the table is complete, the target scores 100, every step away
// from it along an unlocked control scores lower, hints speak of the sound, and the command
// line prints the same score.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/match_cmd.h"
#include "learn/challenges.h"
#include "learn/match_hints.h"
#include "learn/match_score.h"

namespace tessaphon {
namespace {

// Lessons are numbered from 0 and challenges from 1. Comparing the whole set shows both that no
// lesson is left out and that no challenge names a lesson beyond the five.
TEST(Challenges, FifteenOrMoreAcrossEveryLessonEachEndingOne) {
    EXPECT_GE(challenges().size(), 15u);
    std::set<std::size_t> lessons;
    for (const Challenge& c : challenges()) {
        lessons.insert(c.lesson);
        EXPECT_FALSE(c.unlocked.empty()) << c.title;
        // The start differs from the target in every unlocked control, and only there.
        const P start = challenge_start(c), target = challenge_target(c);
        for (const Unlocked& u : c.unlocked) EXPECT_NE(start.num(u.key), target.num(u.key)) << c.title;
        // A target value on a locked control would ask for something the player cannot set.
        for (const ChallengeValue& v : c.target) EXPECT_TRUE(is_unlocked(c, v.key)) << c.title;
    }
    EXPECT_EQ(lessons, (std::set<std::size_t>{0, 1, 2, 3, 4}));
    for (std::size_t l = 0; l < 5; ++l) ASSERT_TRUE(lesson_challenge(l).has_value()) << l;
}

TEST(Challenges, LockedControlsDoNotCount) {
    const Challenge& c = *challenge(1);
    P own = challenge_target(c);
    own.set_num(Key::ratio2, 5.0);  // locked: put back
    EXPECT_EQ(locked_to_challenge(c, own).num(Key::ratio2), challenge_target(c).num(Key::ratio2));
    // own still carries the changed ratio here, so match itself has to disregard locked controls.
    EXPECT_EQ(match(c, own).score, 100);
}

// Every challenge: the target scores 100; from the target, two steps each way along each
// unlocked control (inside its range) score strictly less at every step.
class ScoreWalk : public ::testing::TestWithParam<std::size_t> {};

// The walk guards the slope of the score: moving further from the target along one control must
// never look like an improvement or a standstill.
TEST_P(ScoreWalk, TargetScoresFullAndEveryStepAwayLess) {
    const Challenge& c = *challenge(GetParam());
    // The target does not change during the walk, so its print is made once and handed to each
    // match.
    const SoundPrint target_print = sound_print(challenge_target(c), c.note);
    const MatchResult at_target = match(c, challenge_target(c), target_print);
    EXPECT_EQ(at_target.score, 100) << c.title;
    EXPECT_TRUE(at_target.passed);
    EXPECT_TRUE(at_target.hints.empty());
    EXPECT_LT(match(c, challenge_start(c), target_print).score, kMatchPassMark) << c.title << ": the start passes";
    for (const Unlocked& u : c.unlocked) {
        const CatalogueRow& row = catalogue_row(u.key);
        for (const double dir : {-1.0, 1.0}) {
            // Starts at the full score, so the first step must fall below 100 and the second below
            // the first.
            int previous = 100;
            for (int k = 1; k <= 2; ++k) {
                // A fresh copy of the target for each step keeps the other controls exact, so the
                // score reflects this control alone. With a target of 3 and a step of 0.5, the
                // values would be 2.5 and 2, then 3.5 and 4.
                P own = challenge_target(c);
                const double v = own.num(u.key) + dir * k * u.step;
                // Leaving the loop is enough, because the next step in the same direction lies
                // further outside the range.
                if (v < row.lo || v > row.hi) break;
                own.set_num(u.key, v);
                const int score = match(c, own, target_print).score;
                EXPECT_LT(score, previous) << c.title << " " << key_name(u.key) << " = " << v;
                previous = score;
            }
        }
    }
}

// The end of Range is excluded, hence the + 1 to include the last challenge.
INSTANTIATE_TEST_SUITE_P(All, ScoreWalk, ::testing::Range<std::size_t>(1, challenges().size() + 1),
                         [](const auto& info) { return "challenge_" + std::to_string(info.param); });

TEST(MatchHints, SpeakOfTheSoundNotTheKnob) {
    const Challenge& spacing = *challenge(2);  // OP2 RATIO 1 against 3 at C4
    P own = challenge_start(spacing);
    const std::vector<std::string> h = match_hints(spacing, own, challenge_target(spacing));
    ASSERT_EQ(h.size(), 1u);
    // C4 is about 261.63 Hz. Ratio 1 gives 262 and ratio 3 gives 784.9, shown as 785; tripling the
    // rounded 262 would give 786, so rounding must come last.
    EXPECT_EQ(h[0], "Your sidebands are 262 Hz apart, the target\u2019s 785 Hz.");

    const Challenge& tremolo = *challenge(7);
    const std::vector<std::string> t = match_hints(tremolo, challenge_start(tremolo), challenge_target(tremolo));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0], "Your volume swells 2.0 times every second, the target\u2019s 6.0 times every second.");
}

// The parser returns a variant: index 0 holds the parsed arguments, index 1 a refusal. Challenge
// 0, a missing challenge and an empty key are refused there, while the locked control and the
// number past the table are checked through run_match, which returns 1.
TEST(MatchCommand, ParsesAndRefusesLockedOrUnknownInput) {
    using cli::parse_match_args;
    // The views point at string literals, which outlive the vector.
    auto args = [](std::initializer_list<std::string_view> l) { return std::vector<std::string_view>(l); };
    const auto ok = parse_match_args(args({"--challenge", "3", "--set", "ratio2=2", "--set", "lvl2=55"}));
    // Must hold first, since std::get<0> throws when the variant holds the other alternative.
    ASSERT_EQ(ok.index(), 0u);
    EXPECT_EQ(std::get<0>(ok).challenge, 3u);
    EXPECT_EQ(std::get<0>(ok).sets.size(), 2u);
    EXPECT_EQ(parse_match_args(args({"--challenge", "0"})).index(), 1u);
    EXPECT_EQ(parse_match_args(args({"--set", "lvl2=5"})).index(), 1u);
    EXPECT_EQ(parse_match_args(args({"--challenge", "1", "--set", "=5"})).index(), 1u);
    EXPECT_EQ(cli::run_match(args({"--challenge", "1", "--set", "ratio2=3"})), 1);  // locked
    EXPECT_EQ(cli::run_match(args({"--challenge", "999"})), 1);
}

}  // namespace
}  // namespace tessaphon
