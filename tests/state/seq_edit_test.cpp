/*
 * Tests the step editing helpers: the note reached by dragging, the cleared line and the random
 * line. Dragging is checked against exact results, while random lines are checked for range and
 * for the share of each feature over many fixed seeds.
 */
#include <gtest/gtest.h>

#include <string>

#include "state/seq_edit.h"

namespace tessaphon {
namespace {

struct DragCase {
    std::string name;
    int start_note;
    double start_y, pointer_y;
    int note;
};

class StepDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(StepDrag, OneSemitonePerFourPoints) {
    const DragCase& c = GetParam();
    EXPECT_EQ(step_drag_note(c.start_note, c.start_y, c.pointer_y), c.note);
}

// y grows downwards, so moving up raises the note: 100 points up is 25 semitones, clamped to 12.
// Part steps are cut toward zero, so 7.9 points down is one semitone, not two. The clamp also
// applies to a stored 20 with no movement.
INSTANTIATE_TEST_SUITE_P(
    Drags, StepDrag,
    ::testing::Values(DragCase{"UpHundredClamps", 0, 300, 200, 12}, DragCase{"DownTwenty", 0, 300, 320, -5},
                      DragCase{"PartialStepTruncatesUp", 3, 100, 96.5, 3},
                      DragCase{"PartialStepTruncatesDown", 3, 100, 107.9, 2},
                      DragCase{"FromStoredNoteBeyondRange", 20, 100, 100, 12},
                      DragCase{"FarDownClamps", -3, 0, 400, -12}),
    [](const auto& info) { return info.param.name; });

TEST(SeqEdit, ClearedLineSoundsTheRootOnEveryStep) {
    for (const SeqStep& step : seq_cleared_line()) EXPECT_EQ(step, (SeqStep{true, false, false, 0, 1}));
}

TEST(SeqEdit, RandomLinesStayInRangeWithExpectedMix) {
    int steps = 0, gates = 0, accents = 0, slides = 0, ratchets = 0, roots = 0;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        std::mt19937_64 rng(seed);
        for (const SeqStep& step : seq_random_line(rng)) {
            ASSERT_GE(step.note, -12);
            ASSERT_LE(step.note, 12);
            ASSERT_TRUE(step.ratchet == 1 || step.ratchet == 2);
            ++steps;
            gates += step.gate;
            accents += step.accent;
            slides += step.slide;
            ratchets += step.ratchet == 2;
            roots += step.note == 0;
        }
    }
    // 400 lines of sixteen steps give 6400 samples, enough to keep chance well inside the 0.03
    // margin; the fixed seeds make each run repeatable.
    EXPECT_NEAR(gates / double(steps), 0.7, 0.03);
    EXPECT_NEAR(accents / double(steps), 0.15, 0.03);
    EXPECT_NEAR(slides / double(steps), 0.2, 0.03);
    EXPECT_NEAR(ratchets / double(steps), 0.1, 0.03);
    // 0.85 * 3/7 from the favourites plus a little from the free range.
    EXPECT_NEAR(roots / double(steps), 0.85 * 3 / 7 + 0.15 / 24, 0.03);
    // The text form keeps every random step as it is.
    std::mt19937_64 rng(7);
    const SeqPattern line = seq_random_line(rng);
    SeqPattern read{};
    ASSERT_TRUE(seq_parse_canonical(seq_serialize(line), read));
    EXPECT_EQ(read, line);
}

}  // namespace
}  // namespace tessaphon
