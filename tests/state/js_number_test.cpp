/*
 * Checks three conversions between doubles and text: js_num_string, js_library_num_string and
 * js_number_from_str. Tables pin the edge cases of each, such as signed zero, infinities and NaN,
 * for which the two writers give different results. A further test sends random doubles through
 * js_num_string and reads them back with std::from_chars, so that the writer is judged
 * independently of this project's own reader.
 */
#include "state/js_number.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tessaphon {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared by the suites of both writers. The text is a std::string because some expectations are
// built from long runs of zeros.
struct ToTextCase {
    const char* name;
    double x;
    std::string text;
};

class JsNumString : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(JsNumString, WritesShortestPositional) { EXPECT_EQ(js_num_string(GetParam().x), GetParam().text); }

// The digits are the fewest that read back to the same double, so 0.1 + 0.2 needs seventeen, and
// no exponent is used at any size. The largest double is 17 digits followed by 292 zeros, and the
// smallest subnormal has 323 zeros between the point and its 5. Negative zero loses its sign, and
// values that are not finite become "null", as JSON has no number for them.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsNumString,
    ::testing::Values(ToTextCase{"Tenth", 0.1, "0.1"}, ToTextCase{"Integer", 12000, "12000"},
                      ToTextCase{"Hundred", 100, "100"}, ToTextCase{"NegativeFraction", -1.5, "-1.5"},
                      ToTextCase{"Mixed", 123.456, "123.456"},
                      ToTextCase{"RoundingNoise", 0.1 + 0.2, "0.30000000000000004"},
                      ToTextCase{"Third", 1.0 / 3.0, "0.3333333333333333"},
                      ToTextCase{"BigNoExponent", 1e21, "1" + std::string(21, '0')},
                      ToTextCase{"SmallNoExponent", 1e-7, "0.0000001"},
                      ToTextCase{"NegativeSmall", -2.5e-5, "-0.000025"},
                      ToTextCase{"Max", std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
                      ToTextCase{"Subnormal", 5e-324, "0." + std::string(323, '0') + "5"},
                      ToTextCase{"PositiveZero", 0.0, "0"}, ToTextCase{"NegativeZero", -0.0, "0"},
                      ToTextCase{"NaN", kNaN, "null"}, ToTextCase{"Infinity", kInf, "null"},
                      ToTextCase{"NegativeInfinity", -kInf, "null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsNumString, RoundTripsRandomDoubles) {
    // A fixed seed gives the same 5000 values on every run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 5000; ++i) {
        double x = 0;
        do {
            // Random bits, not a random range, reach very large and very small exponents and both
            // signs alike. NaN and infinity are drawn again, since their text "null" cannot be
            // read back.
            const std::uint64_t bits = rng();
            std::memcpy(&x, &bits, sizeof x);
        } while (!std::isfinite(x));
        const std::string s = js_num_string(x);
        ASSERT_EQ(s.find_first_of("eE"), std::string::npos) << s;
        double back = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), back);
        ASSERT_EQ(r.ec, std::errc()) << s;
        // from_chars stops quietly at the first character it cannot use, so the end pointer proves
        // that the whole text was one number.
        ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
        // The sign of zero does not survive, because -0 is written as "0"; the comparison treats
        // both zeros as equal.
        if (x == 0) EXPECT_EQ(back, 0.0);
        else EXPECT_EQ(back, x) << s;
    }
}

class JsLibraryNum : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(JsLibraryNum, WritesLibraryForm) { EXPECT_EQ(js_library_num_string(GetParam().x), GetParam().text); }

// Here values that are not finite become "0", where js_num_string writes "null". The integers step
// across 1e15 and go on to 1e20, which no longer fits in 64 bits; all must come out as plain
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsLibraryNum,
    ::testing::Values(ToTextCase{"Three", 3.0, "3"}, ToTextCase{"NegativeInteger", -42, "-42"},
                      ToTextCase{"Fraction", 2.5, "2.5"}, ToTextCase{"NegativeZero", -0.0, "0"},
                      ToTextCase{"BelowLimit", 999999999999999.0, "999999999999999"},
                      ToTextCase{"AtLimit", 1e15, "1000000000000000"},
                      ToTextCase{"Huge", 1e20, "100000000000000000000"},
                      ToTextCase{"NaN", kNaN, "0"}, ToTextCase{"Infinity", kInf, "0"},
                      ToTextCase{"NegativeInfinity", -kInf, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FromTextCase {
    const char* name;
    std::string text;
    double value;  // NaN means "expect NaN"
};

class JsNumberFromStr : public ::testing::TestWithParam<FromTextCase> {};

TEST_P(JsNumberFromStr, Reads) {
    const FromTextCase& c = GetParam();
    const double v = js_number_from_str(c.text);
    // NaN compares unequal even to itself, so it needs its own branch.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(v)) << v;
    } else {
        EXPECT_EQ(v, c.value);
        // -0.0 == 0.0 holds, so the sign is compared separately: "-0" must keep its minus, while
        // "-." must give plain zero.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value));
    }
}

// Blank text reads as 0 and surrounding blanks are trimmed, multi-byte ones included. Prefixed
// numbers take no sign, need a digit and may hold up to 128 significant bits: 32 hex digits f
// still read, but a 1 followed by 32 zeros is 129 bits and gives NaN. Leading zeros do not count
// towards that limit. Decimal overflow gives infinity instead, as in "1e400". Infinity is accepted
// in that exact spelling, so "inf" and "INFINITY" are NaN.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsNumberFromStr,
    ::testing::Values(
        FromTextCase{"Empty", "", 0}, FromTextCase{"Blanks", " \t\n ", 0},
        FromTextCase{"UnicodeBlanks", "\xC2\xA0\xE3\x80\x80", 0},
        FromTextCase{"TrimmedUnicode", "\xE2\x80\x83 7\xE3\x80\x80", 7},
        FromTextCase{"Decimal", " 2.5 ", 2.5}, FromTextCase{"Exponent", "1e3", 1000},
        FromTextCase{"SignedExponent", "-25E-1", -2.5}, FromTextCase{"PlusSign", "+1", 1},
        FromTextCase{"NegativeZero", "-0", -0.0}, FromTextCase{"TrailingPoint", "5.", 5},
        FromTextCase{"LeadingPoint", ".5", 0.5}, FromTextCase{"ZeroPadded", "007", 7},
        FromTextCase{"LonePoint", ".", 0}, FromTextCase{"SignedLonePoint", "-.", 0},
        FromTextCase{"PlusLonePoint", "+.", 0}, FromTextCase{"DecimalOverflow", "1e400", kInf},
        FromTextCase{"Hex", "0x1F", 31}, FromTextCase{"HexUpper", "0X1f", 31}, FromTextCase{"Octal", "0o17", 15},
        FromTextCase{"Binary", "0b101", 5}, FromTextCase{"HexPrefixOnly", "0x", kNaN},
        FromTextCase{"HexBadDigit", "0x1g", kNaN}, FromTextCase{"OctalBadDigit", "0o8", kNaN},
        FromTextCase{"BinaryBadDigit", "0b102", kNaN}, FromTextCase{"HexNegative", "0x-1", kNaN},
        FromTextCase{"SignedHex", "-0x10", kNaN},
        FromTextCase{"Hex128Bits", "0x" + std::string(32, 'f'), 340282366920938463463374607431768211455.0},
        FromTextCase{"Hex129Bits", "0x1" + std::string(32, '0'), kNaN},
        FromTextCase{"Binary128Bits", "0b1" + std::string(127, '0'), 170141183460469231731687303715884105728.0},
        FromTextCase{"Binary129Bits", "0b1" + std::string(128, '0'), kNaN},
        FromTextCase{"HexLong", "0x00000000000000000000000000000000000000001", 1},
        FromTextCase{"Infinity", "Infinity", kInf}, FromTextCase{"PlusInfinity", "+Infinity", kInf},
        FromTextCase{"MinusInfinity", " -Infinity ", -kInf}, FromTextCase{"InfinityLower", "infinity", kNaN},
        FromTextCase{"InfinityUpper", "INFINITY", kNaN}, FromTextCase{"Inf", "inf", kNaN},
        FromTextCase{"InfUpper", "INF", kNaN}, FromTextCase{"MinusNan", "-nan", kNaN},
        FromTextCase{"Letters", "abc", kNaN}, FromTextCase{"TwoNumbers", "1 2", kNaN},
        FromTextCase{"TwoPoints", "0.1.2", kNaN}, FromTextCase{"DoubleSign", "--1", kNaN},
        FromTextCase{"ExponentWithoutDigits", "1e", kNaN}, FromTextCase{"Underscore", "1_000", kNaN}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
