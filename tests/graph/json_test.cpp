/*
 * These tests hand short texts to the reader, call value() once and compare what comes back with a
 * table row: the kind of value, the decoded number or bytes, the error, and the position where
 * reading stopped. value() reads a single value and leaves what follows unread, so the position is
 * part of the result. Three parameterised suites cover structure, numbers and strings, and two
 * single tests cover duplicate keys and nesting depth. A failed read gives an empty result and a
 * non-null error.
 */
#include "graph/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tessaphon::graph::json {
namespace {

// Error is not a kind a value can have: kind_of does not return it, and a table row uses it to say
// that the read must fail.
enum class Kind { Error, Null, Bool, Number, String, Array, Object };

// The tests ask whether an accessor yields something, not whether the content is true: the text
// "false," must come out as Bool. Object is the fallback and is not checked, so a value that no
// accessor above it recognises counts as an object.
Kind kind_of(const Value& v) {
    if (v.is_null()) return Kind::Null;
    if (v.as_bool()) return Kind::Bool;
    if (v.as_number()) return Kind::Number;
    if (v.as_string()) return Kind::String;
    if (v.as_array()) return Kind::Array;
    return Kind::Object;
}

struct ReadCase {
    std::string name;
    std::string text;
    Kind kind;
    // Rows that expect an error leave this at 0, because the test returns before it compares
    // positions.
    std::size_t end_pos = 0;  // reader position after a successful read
};

class JsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, KindAndEndPosition) {
    const ReadCase& c = GetParam();
    P reader(c.text);
    const auto v = reader.value();
    if (c.kind == Kind::Error) {
        EXPECT_FALSE(v.has_value());
        EXPECT_NE(reader.error, nullptr);
        return;
    }
    // The assertion must stop the test here, since the next lines dereference v.
    ASSERT_TRUE(v.has_value()) << reader.error << " at " << reader.pos;
    EXPECT_EQ(kind_of(*v), c.kind);
    EXPECT_EQ(reader.pos, c.end_pos);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonRead,
    ::testing::Values(
        ReadCase{"Empty", "", Kind::Error},
        ReadCase{"OnlySpace", " \t\r\n", Kind::Error},
        ReadCase{"Null", " null", Kind::Null, 5},
        ReadCase{"KeywordTailNotExamined", "nullx", Kind::Null, 4},
        ReadCase{"TruncatedNull", "nul", Kind::Error},
        ReadCase{"True", "true", Kind::Bool, 4},
        ReadCase{"False", "false,", Kind::Bool, 5},
        ReadCase{"MisspeltTrue", "ture", Kind::Error},
        ReadCase{"NumberRunStopsAtOtherByte", "0x10", Kind::Number, 1},
        ReadCase{"EmptyObject", "{ }", Kind::Object, 3},
        ReadCase{"EmptyArray", "[\n]", Kind::Array, 3},
        ReadCase{"Nested", "[[[ ]] , {\"a\" : [1]}]", Kind::Array, 21},
        ReadCase{"ObjectTrailingComma", "{\"a\":1,}", Kind::Error},
        ReadCase{"ObjectBareKey", "{a:1}", Kind::Error},
        ReadCase{"ObjectMissingColon", "{\"a\" 1}", Kind::Error},
        ReadCase{"ObjectMissingComma", "{\"a\":1 \"b\":2}", Kind::Error},
        ReadCase{"ObjectUnclosed", "{\"a\":1", Kind::Error},
        ReadCase{"ArrayTrailingComma", "[1,]", Kind::Error},
        ReadCase{"ArrayLeadingComma", "[,1]", Kind::Error},
        ReadCase{"ArrayMissingComma", "[1 2]", Kind::Error},
        ReadCase{"ArrayUnclosed", "[1", Kind::Error},
        ReadCase{"StringUnterminated", "\"abc", Kind::Error},
        ReadCase{"StringEndsInEscape", "\"ab\\", Kind::Error},
        ReadCase{"EscapeSkipSwallowsClosingQuote", "\"\\u123\"", Kind::Error},
        ReadCase{"StrayCloser", "]", Kind::Error}),
    [](const auto& info) { return info.param.name; });

struct NumberCase {
    std::string name;
    std::string text;
    bool ok;
    // Meaningful only when ok is true; the test returns before using it otherwise.
    double value = 0.0;
};

class JsonNumber : public ::testing::TestWithParam<NumberCase> {};

// The position must equal the text length, so a number may not be read from just the front of a
// run. "1-2" has to fail as a whole instead of giving 1 with "-2" left over.
TEST_P(JsonNumber, ParsesTheWholeRun) {
    const NumberCase& c = GetParam();
    P reader(c.text);
    const auto v = reader.value();
    ASSERT_EQ(v.has_value(), c.ok);
    if (!c.ok) return;
    ASSERT_NE(v->as_number(), nullptr);
    EXPECT_EQ(*v->as_number(), c.value);
    EXPECT_EQ(reader.pos, c.text.size());
}

// The accepted forms are wider than standard JSON, which allows no leading plus and no bare point
// at either end. Values out of range are not errors: too large becomes infinity with the sign
// kept, too small becomes 0. An exponent letter needs digits on both sides, so "e5" and "1e" both
// fail.
INSTANTIATE_TEST_SUITE_P(
    Runs, JsonNumber,
    ::testing::Values(NumberCase{"Integer", "5", true, 5.0},
                      NumberCase{"NegativeFraction", "-0.5", true, -0.5},
                      NumberCase{"Exponent", "1e3", true, 1000.0},
                      NumberCase{"SignedExponent", "25E-1", true, 2.5},
                      NumberCase{"LeadingPlus", "+2", true, 2.0},
                      NumberCase{"LeadingPoint", ".5", true, 0.5},
                      NumberCase{"TrailingPoint", "5.", true, 5.0},
                      NumberCase{"PlusBeforePoint", "+.25", true, 0.25},
                      NumberCase{"Overflow", "1e999", true, HUGE_VAL},
                      NumberCase{"NegativeOverflow", "-123e400", true, -HUGE_VAL},
                      NumberCase{"Underflow", "1e-999", true, 0.0},
                      NumberCase{"UnderflowWithZeros", "0.0001e-400", true, 0.0},
                      NumberCase{"SignOnly", "-", false},
                      NumberCase{"PointOnly", ".", false},
                      NumberCase{"ExponentOnly", "e5", false},
                      NumberCase{"ExponentWithoutDigits", "1e", false},
                      NumberCase{"ExponentSignWithoutDigits", "1e+", false},
                      NumberCase{"DoubleSign", "--1", false},
                      NumberCase{"SignInsideRun", "1-2", false},
                      NumberCase{"TwoPoints", "1.2.3", false},
                      NumberCase{"Word", "abc", false}),
    [](const auto& info) { return info.param.name; });

struct StringCase {
    std::string name;
    std::string text;  // with the opening quote
    std::string expected;
};

class JsonString : public ::testing::TestWithParam<StringCase> {};

// The comparison is byte for byte, with no notion of characters.
TEST_P(JsonString, DecodesBytes) {
    const StringCase& c = GetParam();
    P reader(c.text);
    const auto v = reader.value();
    ASSERT_TRUE(v.has_value()) << reader.error;
    ASSERT_NE(v->as_string(), nullptr);
    EXPECT_EQ(std::string(*v->as_string()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonString,
    ::testing::Values(StringCase{"Plain", "\"c1\"", "c1"},
                      StringCase{"NamedEscapes", R"("\"\\\/\n\r\t")", "\"\\/\n\r\t"},
                      StringCase{"UnknownEscapeIsTheByte", R"("\b\x")", "bx"},
                      StringCase{"UnicodeEscapeSkipsFourBytes", R"("a\u00e9b")", "ab"},
                      StringCase{"ShortUnicodeEscapeSkipsOnlyU", R"("\u0")", "0"},
                      StringCase{"RawBytesAreKeptOneEach", "\"\xc3\xa9\"", "\xc3\xa9"},
                      StringCase{"RawControlBytesKept", "\"a\tb\"", "a\tb"}),
    [](const auto& info) { return info.param.name; });

TEST(JsonObject, KeepsDuplicateKeysInOrderAndFindTakesTheFirst) {
    P reader(R"({"a":1,"b":true,"a":2})");
    const auto v = reader.value();
    ASSERT_TRUE(v.has_value());
    const Object& members = *v->as_object();
    // Must hold before members[2] is read.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[2].key, "a");
    EXPECT_EQ(*members[2].value.as_number(), 2.0);
    // The later "a" does not replace the first: find gives 1, and the 2 can be reached only by
    // walking the members.
    EXPECT_EQ(*v->find("a")->as_number(), 1.0);
    EXPECT_EQ(v->find("z"), nullptr);
}

// The brackets are never closed, so an error is due in any case; what matters is that the call
// returns, which unlimited recursion over 100000 levels might not do.
TEST(JsonNesting, DeepTextFailsCleanlyInsteadOfOverflowingTheStack) {
    const std::string deep(100000, '[');
    P reader(deep);
    EXPECT_FALSE(reader.value().has_value());
    EXPECT_NE(reader.error, nullptr);

    // Any nesting a graph text of 600 bytes can hold is still read.
    const std::string nested = std::string(300, '[') + std::string(300, ']');
    // This sets the lower bound for a depth limit: 300 open levels must still be accepted.
    P ok_reader(nested);
    EXPECT_TRUE(ok_reader.value().has_value());
}

}  // namespace
}  // namespace tessaphon::graph::json
