/*
 * Checks the filter that turns raw name and value pairs into typed patch entries, and a string cut
 * that counts characters. Each table case sends one list through sanitize_patch and compares keys,
 * values and order with the expected result. A refused entry is simply missing from that result,
 * which is why sizes are compared before the contents.
 */
#include "state/sanitize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "state/seq_pattern.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;
using test::S;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes the expected text from the writer, since a step pattern is stored in the form
// seq_serialize gives.
std::string rest_pattern_text() { return seq_serialize(kRestPattern); }

struct SanitizeCase {
    std::string name;
    // Order and repeats matter here, because a later entry overrides an earlier one of the same
    // name.
    RawParams input;
    PatchParams expect;
};

class Sanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(Sanitize, KeepsOnlyWhatTheCatalogueAccepts) {
    const SanitizeCase& c = GetParam();
    const PatchParams got = sanitize_patch(c.input);
    ASSERT_EQ(got.size(), c.expect.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(key_name(got[i].first), key_name(c.expect[i].first)) << "entry " << i;
        EXPECT_EQ(got[i].second, c.expect[i].second) << "entry " << i << " " << key_name(got[i].first);
    }
}

// Numbers with a range are clamped, so 25000 for cutoff becomes 18000, but choices are not
// snapped: 2.5 for arpOct is dropped, not rounded. Strings are converted for number keys ("0x20"
// gives 32), but numbers are not converted for string keys. The last duplicate decides alone, so a
// bad one also removes the good one before it. Graph text is limited in length but not parsed;
// step patterns are parsed and rewritten.
INSTANTIATE_TEST_SUITE_P(
    Rules, Sanitize,
    ::testing::Values(
        SanitizeCase{"EmptyInput", {}, {}},
        SanitizeCase{"OnlyUnknownKeys", {{"name", S("x")}, {"Cutoff", 100.0}, {"", 1.0}}, {}},
        SanitizeCase{"NumberAboveRangeClamps", {{"cutoff", 25000.0}}, {{Key::cutoff, 18000.0}}},
        SanitizeCase{"NumberBelowRangeClamps", {{"res", 0.0}, {"tilt", -10.0}}, {{Key::res, 0.3}, {Key::tilt, -6.0}}},
        SanitizeCase{"NumericString", {{"cutoff", S("440")}}, {{Key::cutoff, 440.0}}},
        SanitizeCase{"HexString", {{"lvl2", S("0x20")}}, {{Key::lvl2, 32.0}}},
        SanitizeCase{"UnreadableStringDropped", {{"cutoff", S("abc")}}, {}},
        SanitizeCase{"NaNDropped", {{"cutoff", kNaN}}, {}},
        SanitizeCase{"InfinityDropped", {{"cutoff", kInf}, {"pitchAmt", -kInf}}, {}},
        SanitizeCase{"InfinityWordDropped", {{"cutoff", S("Infinity")}}, {}},
        SanitizeCase{"NumericChoiceExact", {{"arpOct", 2.0}, {"bounceBars", 4.0}}, {{Key::bounceBars, 4.0}, {Key::arpOct, 2.0}}},
        SanitizeCase{"NumericChoiceNotSnapped", {{"arpOct", 2.5}, {"algo", 7.0}, {"seqLen", 12.0}}, {}},
        SanitizeCase{"NumericChoiceFromString", {{"arpOct", S("3")}}, {{Key::arpOct, 3.0}}},
        SanitizeCase{"StringChoiceExact", {{"fltType", S("lp24")}, {"dlySync", S("1/8.")}},
                     {{Key::fltType, S("lp24")}, {Key::dlySync, S("1/8.")}}},
        SanitizeCase{"StringChoiceIsCaseSensitive", {{"mode", S("FM")}}, {}},
        SanitizeCase{"NumberForStringKeyDropped", {{"mode", 1.0}, {"algoGraph", 3.0}}, {}},
        SanitizeCase{"LaterDuplicateWins", {{"lvl2", 10.0}, {"lvl2", 80.0}}, {{Key::lvl2, 80.0}}},
        SanitizeCase{"LaterBadDuplicateDropsKey", {{"lvl2", 10.0}, {"lvl2", S("loud")}}, {}},
        SanitizeCase{"ResultFollowsCatalogueOrder", {{"volume", 50.0}, {"mode", S("am")}},
                     {{Key::mode, S("am")}, {Key::volume, 50.0}}},
        SanitizeCase{"GraphTextKeptAsIs", {{"algoGraph", S("not a graph")}}, {{Key::algoGraph, S("not a graph")}}},
        SanitizeCase{"GraphTextOf600BytesKept", {{"algoGraph", S(600, 'x')}}, {{Key::algoGraph, S(600, 'x')}}},
        SanitizeCase{"GraphTextOver600BytesDropped", {{"algoGraph", S(601, 'x')}}, {}},
        SanitizeCase{"StepPatternEmptyArrayIsRests", {{"seqPat", S(" [] ")}}, {{Key::seqPat, rest_pattern_text()}}},
        SanitizeCase{"StepPatternNormalised", {{"seqPat", S(R"([{"n":"3","g":true,"r":2,"x":1}])")}},
                     {{Key::seqPat, [] {
                           // The string "3" becomes note 3, true opens the gate, the unknown x is
                           // ignored, and the fifteen steps left out become rests.
                           SeqPattern p{};
                           p[0] = SeqStep{true, false, false, 3, 2};
                           return seq_serialize(p);
                       }()}}},
        SanitizeCase{"StepPatternObjectDropped", {{"seqPat", S(R"({"n":1})")}}, {}},
        SanitizeCase{"StepPatternUnclosedDropped", {{"seqPat", S(R"([{"n":1})")}}, {}},
        SanitizeCase{"StepPatternTrailingTextDropped", {{"seqPat", S("[] []")}}, {}},
        SanitizeCase{"StepPatternNumberDropped", {{"seqPat", 5.0}}, {}}),
    [](const auto& info) { return info.param.name; });

// The step pattern reader looks at the first 8192 characters only: an array that closes
// within them is read, one that closes after them is not.
TEST(SanitizeStepPattern, ReadsOnlyTheFirst8192Characters) {
    const auto with_padding = [](std::size_t spaces) {
        return RawParams{{"seqPat", S("[") + S(spaces, ' ') + "]"}};
    };
    // The two brackets count too: 8190 spaces make 8192 characters and pass, while one more space
    // pushes the closing bracket out of reach.
    EXPECT_EQ(sanitize_patch(with_padding(8190)).size(), 1u);
    EXPECT_TRUE(sanitize_patch(with_padding(8191)).empty());
}

// Every catalogue default is itself accepted unchanged.
TEST(Sanitize, DefaultPatchPassesUnchanged) {
    RawParams input;
    // Comparing by index below works because a patch is walked in the same order in which the
    // result is given.
    for (const P::Entry& e : P::init()) input.emplace_back(std::string(key_name(e.key)), e.value());
    const PatchParams got = sanitize_patch(input);
    ASSERT_EQ(got.size(), kKeyCount);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(key_name(got[i].first), input[i].first);
        EXPECT_EQ(got[i].second, input[i].second) << input[i].first;
    }
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("abc", 2), "ab");
    EXPECT_EQ(utf8_prefix("abc", 5), "abc");
    // Two characters here take five bytes, two for the first and three for the second. A hex
    // escape runs on while hex digits follow, so the character after each sequence must not be
    // one; ! and x are fine.
    EXPECT_EQ(utf8_prefix("\xC3\xA9\xE2\x82\xAC!", 2), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(utf8_prefix("\xF0\x9F\x8E\xB9x", 1), "\xF0\x9F\x8E\xB9");
    EXPECT_EQ(utf8_prefix("", 0), "");
}

}  // namespace
}  // namespace tessaphon
