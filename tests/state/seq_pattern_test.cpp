/*
 * Tests how a sixteen-step pattern is read from text, normalised and written back. Two readers are
 * compared: seq_parse_canonical takes only the exact form that seq_serialize writes, while
 * parse_json followed by seq_norm_json accepts loose JSON and converts it field by field.
 * seq_pattern reads from a patch and must give the right pattern for either kind of text, or rests
 * when the text is not one complete array.
 */
#include "state/seq_pattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "state/presets.h"
#include "state/json_reader.h"

namespace tessaphon {
namespace {

// Failure messages name the case instead of dumping its bytes.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr SeqStep kRest{};
constexpr std::string_view kRestText = R"({"n":0,"g":0,"a":0,"s":0,"r":1})";

// Puts the note first, unlike SeqStep itself, whose order is gate, accent, slide, note, ratchet.
// The casts are needed because braces refuse a narrowing from int.
SeqStep step(int note, bool gate, bool accent = false, bool slide = false, int ratchet = 1) {
    return SeqStep{gate, accent, slide, static_cast<std::int8_t>(note), static_cast<std::uint8_t>(ratchet)};
}

SeqPattern norm(std::string_view array_text) {
    const auto v = state::parse_json(array_text);
    EXPECT_TRUE(v && v->as_array()) << array_text;
    // Fatal assertions need a void function, so a failed parse is reported above and rests are
    // returned instead of reading a missing value.
    if (!v || !v->as_array()) return kRestPattern;
    return seq_norm_json(*v->as_array());
}

struct StepCase {
    std::string name;
    std::string item;  // one array element
    SeqStep expect;
};

class SeqNormStep : public ::testing::TestWithParam<StepCase> {};

// The item is put first and followed by a gated step, so a rule that shifts or drops
// items shows up as well.
TEST_P(SeqNormStep, ConvertsLikeAScript) {
    const StepCase& c = GetParam();
    const SeqPattern p = norm("[" + c.item + R"(,{"g":1,"n":5}])");
    EXPECT_EQ(p[0], c.expect);
    EXPECT_EQ(p[1], step(5, true));
    for (std::size_t i = 2; i < kSeqSteps; ++i) EXPECT_EQ(p[i], kRest) << "step " << i;
}

// Notes are converted, rounded half up and clamped to -24 to 24: 0.5 gives 1, -0.5 gives 0, and
// what is not a number gives 0. Flags follow truth rules, where empty containers count as true but
// 0, null and the empty string do not. The ratchet is 2 for a value equal to 2, the string "2"
// included, and otherwise 1, so 3 is not clamped down to 2. Items that are no object become rests
// and keep their place.
INSTANTIATE_TEST_SUITE_P(
    Fields, SeqNormStep,
    ::testing::Values(
        StepCase{"NoteAboveRangeClamps", R"({"n":30})", step(24, false)},
        StepCase{"NoteBelowRangeClamps", R"({"n":-99})", step(-24, false)},
        StepCase{"StringsConverted", R"({"n":"-7","g":"x","r":"2"})", step(-7, true, false, false, 2)},
        StepCase{"HalfRoundsUp", R"({"n":0.5})", step(1, false)},
        StepCase{"NegativeHalfRoundsUp", R"({"n":-0.5})", step(0, false)},
        StepCase{"NoteNullIsZero", R"({"n":null,"g":1})", step(0, true)},
        StepCase{"NoteTrueIsOne", R"({"n":true,"g":1})", step(1, true)},
        StepCase{"NoteEmptyArrayIsZero", R"({"n":[],"g":1})", step(0, true)},
        StepCase{"NoteNonEmptyArrayIsNaN", R"({"n":[3],"g":1})", step(0, true)},
        StepCase{"NoteObjectIsNaN", R"({"n":{},"g":1})", step(0, true)},
        StepCase{"NoteBadStringIsNaN", R"({"n":"abc","g":1})", step(0, true)},
        StepCase{"NoteHexString", R"({"n":"0x10","g":1})", step(16, true)},
        StepCase{"MissingNoteIsZero", R"({"g":1,"a":1})", step(0, true, true)},
        StepCase{"ZeroAndEmptyAreFalse", R"({"n":2,"g":0,"a":"","s":null})", step(2, false)},
        StepCase{"ContainersAreTrue", R"({"g":[],"a":{},"s":-1})", step(0, true, true, true)},
        StepCase{"LastMemberWins", R"({"n":3,"n":4,"g":1,"g":0})", step(4, false)},
        StepCase{"RatchetOnlyExactlyTwo", R"({"g":1,"r":3})", step(0, true)},
        StepCase{"RatchetTwoPointZero", R"({"g":1,"r":2.0})", step(0, true, false, false, 2)},
        StepCase{"RatchetTrueIsOne", R"({"g":1,"r":true})", step(0, true)},
        StepCase{"EmptyObjectIsRest", R"({})", kRest},
        StepCase{"NumberItemIsRest", R"(7)", kRest},
        StepCase{"ArrayItemIsRest", R"([{"g":1}])", kRest},
        StepCase{"UnknownKeysOnly", R"({"x":1})", step(0, false)}),
    [](const auto& info) { return info.param.name; });

TEST(SeqNorm, EmptyArrayIsSixteenRests) { EXPECT_EQ(norm("[]"), kRestPattern); }

TEST(SeqNorm, TwentyStepsKeepTheFirstSixteen) {
    std::string text = "[";
    for (int i = 0; i < 20; ++i) {
        if (i) text += ',';
        text += R"({"g":1,"n":)";
        text += std::to_string(i);
        text += '}';
    }
    text += "]";
    const SeqPattern p = norm(text);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], step(i, true)) << "step " << i;
}

TEST(SeqSerialize, RestsWriteTheRestObject) {
    std::string expect = "[";
    for (int i = 0; i < 16; ++i) expect += (i ? "," : "") + std::string(kRestText);
    expect += "]";
    EXPECT_EQ(seq_serialize(kRestPattern), expect);
}

// Covers both note limits, -24 at step 0 and 24 at step 15, which replaces the 21 that the formula
// would give. The flags repeat at different intervals, so swapped fields show up as a mismatch.
SeqPattern mixed_pattern() {
    SeqPattern p{};
    for (int i = 0; i < 16; ++i)
        p[i] = step(i * 3 - 24, i % 2 == 0, i % 3 == 0, i % 5 == 0, i % 4 == 0 ? 2 : 1);
    p[15] = step(24, true, true, true, 2);
    return p;
}

// Text written by seq_serialize reads back identically through both readers.
TEST(SeqSerialize, RoundTripsThroughBothReaders) {
    for (const SeqPattern& p : {kRestPattern, mixed_pattern()}) {
        const std::string text = seq_serialize(p);
        SeqPattern fast{};
        ASSERT_TRUE(seq_parse_canonical(text, fast)) << text;
        EXPECT_EQ(fast, p);
        EXPECT_EQ(norm(text), p);
        // Old content shows that seq_serialize_into replaces the string instead of appending to
        // it.
        std::string again = "stale";
        seq_serialize_into(again, fast);
        EXPECT_EQ(again, text);
    }
}

// Stores the text without passing it through sanitize_patch, so seq_pattern meets damaged text
// too.
P patch_with_pattern(std::string_view text) {
    P patch = P::init();
    patch.set_str(Key::seqPat, text);
    return patch;
}

struct PatternText {
    std::string name;
    std::string text;
    bool canonical;     // the allocation-free reader takes it
    SeqPattern expect;  // what seq_pattern gives
};

class SeqPatternRead : public ::testing::TestWithParam<PatternText> {};

TEST_P(SeqPatternRead, ReadsOrFallsBackToRests) {
    const PatternText& c = GetParam();
    // Filled with a known pattern beforehand, so a reader that wrote some steps before rejecting
    // the text would be noticed.
    SeqPattern fast = mixed_pattern();
    EXPECT_EQ(seq_parse_canonical(c.text, fast), c.canonical);
    if (!c.canonical) {
        EXPECT_EQ(fast, mixed_pattern()) << "a rejected text must leave the output alone";
    }
    EXPECT_EQ(seq_pattern(patch_with_pattern(c.text)), c.expect);
}

SeqPattern first_step(SeqStep s) {
    SeqPattern p{};
    p[0] = s;
    return p;
}

const std::string kMixedText = seq_serialize(mixed_pattern());

// A text the strict reader refuses can still give a pattern: white space around it, a short array
// and a note of -0 are all read. For -0, substr keeps the text from the first comma on, so just
// the first note changes, from -24 to 0. Other characters after the closing bracket make the whole
// text unreadable and give rests, not the steps before them.
INSTANTIATE_TEST_SUITE_P(
    Texts, SeqPatternRead,
    ::testing::Values(
        PatternText{"Canonical", kMixedText, true, mixed_pattern()},
        PatternText{"SurroundingWhiteSpace", " \n" + kMixedText + "\t\r", false, mixed_pattern()},
        PatternText{"ShortArray", R"([{"n":25,"g":1}])", false, first_step(step(24, true))},
        PatternText{"NegativeZeroNote", "[{\"n\":-0" + kMixedText.substr(kMixedText.find(',')), false,
                    [] {
                        SeqPattern p = mixed_pattern();
                        p[0].note = 0;
                        return p;
                    }()},
        PatternText{"NotJson", "303!", false, kRestPattern},
        PatternText{"Object", R"({"n":1})", false, kRestPattern},
        PatternText{"UnclosedArray", R"([{"n":1,"g":1})", false, kRestPattern},
        PatternText{"TextAfterArray", "[] x", false, kRestPattern},
        PatternText{"TrailingCharacterAfterCanonical", kMixedText + "]", false, kRestPattern},
        PatternText{"Empty", "", false, kRestPattern}),
    [](const auto& info) { return info.param.name; });

TEST(SeqPattern, AbsentKeyGivesRests) {
    P patch = P::init();
    patch.erase(Key::seqPat);
    EXPECT_EQ(seq_pattern(patch), kRestPattern);
    patch.set_num(Key::seqPat, 5);
    EXPECT_EQ(seq_pattern(patch), kRestPattern);
}

TEST(SeqPattern, DefaultPatchHasSixteenGatedSteps) {
    // The default differs from the fallback: sixteen gated roots here, sixteen rests when the key
    // is missing.
    EXPECT_EQ(seq_pattern(P::init()), [] {
        SeqPattern p{};
        for (auto& s : p) s = step(0, true);
        return p;
    }());
}

// The acid line as listed step by step: gates, accents, slides, notes and ratchets.
TEST(SeqPattern, AcidPatternReadsAsWritten) {
    const SeqPattern expect{step(0, true, true),  step(0, true, false, true), step(12, true), step(0, true),
                            step(0, true, false, false, 2), step(3, true), step(0, true, true),
                            step(-12, true, false, true), step(0, true), step(0, false),
                            step(12, true, true), step(10, true, false, true), step(7, true), step(0, false),
                            step(-12, true, false, false, 2), step(0, true, true)};
    SeqPattern fast{};
    // The preset's text has to be in canonical form: the strict reader accepts it, and writing the
    // steps again gives the same bytes.
    ASSERT_TRUE(seq_parse_canonical(kAcidPattern, fast));
    EXPECT_EQ(fast, expect);
    EXPECT_EQ(seq_serialize(expect), kAcidPattern);
}

}  // namespace
}  // namespace tessaphon
