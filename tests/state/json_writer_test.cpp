/*
 * Checks two ways of writing a quoted JSON string, json_escape_into and json_str, against expected
 * texts. It then sends the output of each through a JSON reader and expects the original bytes
 * back.
 */
#include "state/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "state/json_lenient_reader.h"
#include "state/json_reader.h"

namespace tessaphon {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;  // json_escape_into
    std::string str;      // json_str
};

class JsonEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscape, WritesExpectedForm) {
    const EscapeCase& c = GetParam();
    // Starting from a filled buffer shows that the function appends and leaves earlier content
    // alone.
    std::string buf = "prefix:";
    json_escape_into(buf, c.text);
    EXPECT_EQ(buf, "prefix:" + c.escaped);
    EXPECT_EQ(json_str(c.text), c.str);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEscape,
    ::testing::Values(
        EscapeCase{"Plain", "Acid Line", R"("Acid Line")", R"("Acid Line")"},
        EscapeCase{"Empty", "", R"("")", R"("")"},
        EscapeCase{"QuoteAndBackslash", R"(a"b\c)", R"("a\"b\\c")", R"("a\"b\\c")"},
        EscapeCase{"TabNewlineReturn", "\t\n\r", R"("\t\n\r")", R"("\t\n\r")"},
        EscapeCase{"BackspaceFormFeed", "\b\f", R"("\b\f")", R"("\u0008\u000c")"},
        EscapeCase{"OtherControls", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")",
                   R"("\u0001\u001f\u0000")"},
        EscapeCase{"SlashDelAndUtf8", "1/8T \x7f \xC3\xA9\xF0\x9F\x98\x80", "\"1/8T \x7f \xC3\xA9\xF0\x9F\x98\x80\"",
                   "\"1/8T \x7f \xC3\xA9\xF0\x9F\x98\x80\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every ASCII byte and some multi-byte characters come back unchanged through the reader
// that reads each writer's output.
TEST(JsonEscape, RoundTripsThroughTheReaders) {
    std::string text;
    for (int c = 1; c < 128; ++c) text += static_cast<char>(c);
    // The zero byte is added with an explicit length, since a plain literal would count as empty.
    text += std::string("\0", 1);
    text += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB9";

    std::string coded;
    json_escape_into(coded, text);
    const auto back = state::parse_json(coded);
    ASSERT_TRUE(back.has_value());
    ASSERT_NE(back->as_string(), nullptr);
    EXPECT_EQ(std::string_view(*back->as_string()), text);

    const auto jv = popovers::parse_jv(json_str(text));
    ASSERT_TRUE(jv.has_value());
    ASSERT_NE(jv->as_string(), nullptr);
    EXPECT_EQ(std::string_view(*jv->as_string()), text);
}

}  // namespace
}  // namespace tessaphon
