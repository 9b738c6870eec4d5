/*
 * Checks how Fmt turns a number and a kind into the text shown on screen. One table of cases
 * drives three ways in: by FmtKind, by the same kind as an integer code, and into a buffer
 * supplied by the caller; all three must agree on the text. A separate test covers integer codes
 * that stand for no kind.
 */
#include "state/fmt.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaphon {
namespace {

struct FmtCase {
    const char* name;
    FmtKind kind;
    // The raw value in base units: hertz for frequency, seconds for time, so 0.05 is shown as
    // "50.0 ms".
    double x;
    const char* text;
};

class FmtFormat : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FmtFormat, Text) {
    const FmtCase& c = GetParam();
    EXPECT_EQ(Fmt::format(c.kind, c.x), c.text);
    // Ties the integer codes to the enum values, so the two overloads cannot drift apart.
    EXPECT_EQ(Fmt::format(static_cast<int>(c.kind), c.x), c.text);
    Fmt::Buffer buf;
    // The HugeValue case makes this path deliver 307 characters: a sign, 301 digits and ".0 Hz".
    EXPECT_EQ(Fmt::format_into(buf, c.kind, c.x), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FmtFormat,
    ::testing::Values(
        FmtCase{"FreqKilo", FmtKind::frequency, 12000, "12.00 kHz"},
        FmtCase{"FreqKiloEdge", FmtKind::frequency, 1000, "1.00 kHz"},
        FmtCase{"FreqRoundedUp", FmtKind::frequency, 999.6, "1000 Hz"},
        FmtCase{"FreqHundreds", FmtKind::frequency, 440.4, "440 Hz"},
        FmtCase{"FreqHundredEdge", FmtKind::frequency, 100, "100 Hz"},
        FmtCase{"FreqLow", FmtKind::frequency, 5.5, "5.5 Hz"},
        FmtCase{"TimeShort", FmtKind::time, 0.05, "50.0 ms"},
        FmtCase{"TimeJustBelowEdge", FmtKind::time, 0.0994, "99.4 ms"},
        FmtCase{"TimeEdge", FmtKind::time, 0.0995, "100 ms"},
        FmtCase{"TimeMillis", FmtKind::time, 0.2, "200 ms"},
        FmtCase{"TimeSeconds", FmtKind::time, 1.5, "1.50 s"},
        FmtCase{"PercentHalfUp", FmtKind::percent, 64.5, "65%"},
        FmtCase{"PercentNegativeHalf", FmtKind::percent, -0.5, "0%"},
        FmtCase{"Ratio", FmtKind::ratio, 2, "2.00 : 1"},
        FmtCase{"CentsZero", FmtKind::cents, 0, "+0 c"},
        FmtCase{"CentsNegative", FmtKind::cents, -1200, "-1200 c"},
        FmtCase{"CentsHalfUp", FmtKind::cents, 2.5, "+3 c"},
        FmtCase{"CentsNegativeHalf", FmtKind::cents, -2.5, "-2 c"},
        FmtCase{"SignedFreqPositive", FmtKind::signed_frequency, 1.5, "+1.5 Hz"},
        FmtCase{"SignedFreqNegative", FmtKind::signed_frequency, -25, "-25.0 Hz"},
        FmtCase{"Tempo", FmtKind::tempo, 120.0, "120 BPM"},
        FmtCase{"TempoFractionalKeepsOneDecimal", FmtKind::tempo, 169.34, "169.3 BPM"},
        FmtCase{"TempoHalfKeepsItsDecimal", FmtKind::tempo, 119.5, "119.5 BPM"},
        FmtCase{"TempoNearlyWholeRounds", FmtKind::tempo, 119.98, "120 BPM"},
        FmtCase{"Integer", FmtKind::integer, 2.5, "3"},
        FmtCase{"Count", FmtKind::count, 3, "x3"},
        FmtCase{"ResonanceLow", FmtKind::resonance, 0.8, "Q 0.80"},
        FmtCase{"ResonanceHigh", FmtKind::resonance, 12, "Q 12.0"},
        FmtCase{"LevelZero", FmtKind::level, 0, "+0.0 dB"},
        FmtCase{"LevelNegative", FmtKind::level, -3, "-3.0 dB"},
        // A stored negative zero (a code with "tilt":-0) is plain zero on screen.
        FmtCase{"LevelNegativeZero", FmtKind::level, -0.0, "+0.0 dB"},
        FmtCase{"SignedFreqNegativeZero", FmtKind::signed_frequency, -0.0, "+0.0 Hz"},
        FmtCase{"CentsNegativeZero", FmtKind::cents, -0.0, "+0 c"},
        FmtCase{"HugeValue", FmtKind::signed_frequency, 1e300,
                "+1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.0 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fmt, UnknownKindCodeShowsInteger) {
    EXPECT_EQ(Fmt::format(11, 2.5), "3");
    EXPECT_EQ(Fmt::format(-1, 7.2), "7");
}

}  // namespace
}  // namespace tessaphon
