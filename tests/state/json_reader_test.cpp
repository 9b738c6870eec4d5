/*
 * Runs the same texts through two JSON readers, state::parse_json and popovers::parse_jv, and pins
 * where they agree and where they differ. Results are compared as compact text: dump writes out a
 * parsed value, and read_state and read_lenient turn a refusal into a marker, so one table can
 * hold the expected outcome for both. Further tests drive each reader's Jp object directly to see
 * where its position stops, and look at repeated keys and at parsing in limited memory. The last
 * test feeds randomly edited documents to both and requires that what the state reader accepts
 * survives being written and read again.
 */
#include "state/json_reader.h"
#include "state/json_lenient_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory_resource>
#include <random>
#include <string>

#include "state/js_number.h"
#include "state/json_writer.h"

namespace tessaphon {
namespace {

// Compact text of a value for comparisons; non-finite numbers as inf/-inf.
template <class J>
void dump(std::string& out, const J& v) {
    // Each accessor is dereferenced only under the type it belongs to, so the order is always type
    // first, value second.
    switch (v.type()) {
        case JsonType::Null: out += "null"; break;
        case JsonType::Bool: out += *v.as_bool() ? "true" : "false"; break;
        case JsonType::Number: {
            const double x = *v.as_number();
            // JSON has no spelling for infinity, yet the state reader yields it for 1e999. The
            // fuzz test searches the output for this word to leave such documents out.
            if (std::isinf(x)) out += x > 0 ? "inf" : "-inf";
            else js_num_string_into(out, x);
            break;
        }
        case JsonType::String: json_escape_into(out, *v.as_string()); break;
        case JsonType::Array: {
            out += '[';
            bool first = true;
            for (const J& e : *v.as_array()) {
                if (!first) out += ',';
                first = false;
                dump(out, e);
            }
            out += ']';
            break;
        }
        case JsonType::Object: {
            out += '{';
            bool first = true;
            // Members are written in stored order with repeats kept, so the text shows how a
            // reader treats {"n":1,"m":0,"n":2}: one result has two members, the other three.
            for (const auto& m : *v.as_object()) {
                if (!first) out += ',';
                first = false;
                json_escape_into(out, m.key);
                out += ':';
                dump(out, m.value);
            }
            out += '}';
            break;
        }
    }
}

// No dump can start with '<', because a string value is written with its opening quote, so a
// refusal cannot be mistaken for a parsed value.
constexpr const char* kFail = "<fail>";

std::string read_state(std::string_view text) {
    const auto v = state::parse_json(text);
    if (!v) return kFail;
    std::string s;
    dump(s, *v);
    return s;
}

std::string read_lenient(std::string_view text) {
    const auto v = popovers::parse_jv(text);
    if (!v) return kFail;
    std::string s;
    dump(s, *v);
    return s;
}

// The count is the number of arrays, the innermost one empty: nested(2) is "[[]]".
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct ReaderCase {
    const char* name;
    std::string input;
    std::string state;    // expected dump or kFail
    std::string lenient;  // expected dump or kFail
};

class JsonReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(JsonReaders, ReadWholeDocument) {
    const ReaderCase& c = GetParam();
    EXPECT_EQ(read_state(c.input), c.state) << "state reader";
    EXPECT_EQ(read_lenient(c.input), c.lenient) << "lenient reader";
}

// The depth cases sit on both sides of each limit: the state reader takes 65 nested arrays and
// refuses 66, the lenient one takes 33 and refuses 34. Leniency is not one-sided. The lenient
// reader accepts 007, 1., .5, +1 and raw control bytes in strings, but it refuses 1e999 and
// unpaired surrogate escapes, which the state reader turns into infinity and U+FFFD. RawNul passes
// its length of 5 explicitly, since a plain literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Differences, JsonReaders,
    ::testing::Values(
        ReaderCase{"TrailingSpaces", "[1,2]  ", "[1,2]", "[1,2]"},
        ReaderCase{"SpacesEverywhere", " \t\r\n[ 1 ,\n2 ] ", "[1,2]", "[1,2]"},
        ReaderCase{"TrailingLetter", "[1,2]x", kFail, kFail},
        ReaderCase{"ArrayTrailingComma", "[1,]", kFail, kFail},
        ReaderCase{"ObjectTrailingComma", R"({"a":1,})", kFail, kFail},
        ReaderCase{"Empty", "", kFail, kFail},
        ReaderCase{"OnlySpaces", "  ", kFail, kFail},
        ReaderCase{"TwoValues", "1 2", kFail, kFail},
        ReaderCase{"EmptyContainers", R"([{},[], {}])", "[{},[],{}]", "[{},[],{}]"},
        ReaderCase{"Keywords", "[true,false,null]", "[true,false,null]", "[true,false,null]"},
        ReaderCase{"BrokenKeyword", "[tru]", kFail, kFail},
        ReaderCase{"KeywordCase", "True", kFail, kFail},
        ReaderCase{"LeadingZero", "01", kFail, "1"},
        ReaderCase{"ZeroPadded", "007", kFail, "7"},
        ReaderCase{"PointWithoutFraction", "1.", kFail, "1"},
        ReaderCase{"PointWithoutInteger", ".5", kFail, "0.5"},
        ReaderCase{"PlusSign", "+1", kFail, "1"},
        ReaderCase{"ExponentWithoutDigits", "1e", kFail, kFail},
        ReaderCase{"ExponentSigned", "[-2.5E+2,1e-2,0]", "[-250,0.01,0]", "[-250,0.01,0]"},
        ReaderCase{"LoneMinus", "-", kFail, kFail},
        ReaderCase{"MinusInRun", "[1-2]", kFail, kFail},
        ReaderCase{"Overflow", "1e999", "inf", kFail},
        ReaderCase{"NegativeOverflow", "-1e999", "-inf", kFail},
        ReaderCase{"Underflow", "1e-999", "0", "0"},
        ReaderCase{"NotANumberWord", "NaN", kFail, kFail},
        ReaderCase{"DuplicateKeys", R"({"n":1,"m":0,"n":2})", R"({"n":2,"m":0})", R"({"n":1,"m":0,"n":2})"},
        ReaderCase{"LoneLowSurrogate", R"("\uDC00")", "\"\xEF\xBF\xBD\"", kFail},
        ReaderCase{"LoneHighSurrogate", R"("\uD83Dx")", "\"\xEF\xBF\xBDx\"", kFail},
        ReaderCase{"HighThenNonLowEscape", R"("\uD83D\u0041")", "\"\xEF\xBF\xBD" "A\"", kFail},
        ReaderCase{"SurrogatePair", R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
        ReaderCase{"HexEscapeCase", R"("\u00e9\u00C9")", "\"\xC3\xA9\xC3\x89\"", "\"\xC3\xA9\xC3\x89\""},
        ReaderCase{"ShortHexEscape", R"("\u00e")", kFail, kFail},
        ReaderCase{"SimpleEscapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        ReaderCase{"UnknownEscape", R"("\x41")", kFail, kFail},
        ReaderCase{"RawTab", "\"a\tb\"", kFail, R"("a\tb")"},
        ReaderCase{"RawNul", std::string("\"a\0b\"", 5), kFail, R"("a\u0000b")"},
        ReaderCase{"RawUtf8", "\"\xC3\xA9\xE2\x82\xAC\"", "\"\xC3\xA9\xE2\x82\xAC\"", "\"\xC3\xA9\xE2\x82\xAC\""},
        ReaderCase{"TruncatedUtf8", "\"\xC3\"", kFail, kFail},
        ReaderCase{"OverlongUtf8", "\"\xC0\x80\"", kFail, kFail},
        ReaderCase{"EncodedSurrogate", "\"\xED\xA0\x80\"", kFail, kFail},
        ReaderCase{"StrayContinuation", "\"\x80\x80\"", kFail, kFail},
        ReaderCase{"Unterminated", R"(["abc)", kFail, kFail},
        ReaderCase{"UnquotedKey", "{a:1}", kFail, kFail},
        ReaderCase{"MissingColon", R"({"a" 1})", kFail, kFail},
        ReaderCase{"Nested20", nested(20), nested(20), nested(20)},
        ReaderCase{"Nested33", nested(33), nested(33), nested(33)},
        ReaderCase{"Nested34", nested(34), nested(34), kFail},
        ReaderCase{"Nested40", nested(40), nested(40), kFail},
        ReaderCase{"Nested65", nested(65), nested(65), kFail},
        ReaderCase{"Nested66", nested(66), kFail, kFail},
        ReaderCase{"Nested70", nested(70), kFail, kFail}),
    [](const auto& info) { return std::string(info.param.name); });

// The state reader leaves white space and trailing text to its caller.
TEST(StateJp, ValueStopsWhereTheValueEnds) {
    state::Jp lead(" 1");
    EXPECT_FALSE(lead.value(0).has_value());

    // "[1]" takes three characters, so the position ends on the space in front of x.
    state::Jp r("[1] x");
    ASSERT_TRUE(r.value(0).has_value());
    EXPECT_EQ(r.pos, 3u);

    // A leading zero ends the number at once: the value is 0 and the '1' stays unread. A caller
    // that wants the whole text used up must therefore refuse "01", as the table expects of
    // parse_json.
    state::Jp zero("01");
    const auto v = zero.value(0);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v->as_number(), 0.0);
    EXPECT_EQ(zero.pos, 1u);

    // The keyword is matched by its four letters without a look at what follows.
    state::Jp kw("nullx");
    ASSERT_TRUE(kw.value(0).has_value());
    EXPECT_EQ(kw.pos, 4u);
}

TEST(StateJp, Hex4AndString) {
    state::Jp h("00e9z");
    EXPECT_EQ(h.hex4(), std::optional<std::uint16_t>(0xe9));
    EXPECT_EQ(h.pos, 4u);
    // The first digit is valid and the second is not. The position must still be 0, so a failed
    // read consumes nothing.
    state::Jp bad("0g00");
    EXPECT_FALSE(bad.hex4().has_value());
    EXPECT_EQ(bad.pos, 0u);
    // Three digits are too few, and the reader has to notice the end of the text before the
    // fourth.
    state::Jp shrt("abc");
    EXPECT_FALSE(shrt.hex4().has_value());

    // Both quotes are consumed and the escape is decoded to A, which leaves the position on the
    // space after the closing quote.
    state::Jp s(R"("k\u0041" rest)");
    const auto str = s.string();
    ASSERT_TRUE(str.has_value());
    EXPECT_EQ(*str, "kA");
    EXPECT_EQ(s.text.substr(s.pos), " rest");
    state::Jp notstr("abc");
    EXPECT_FALSE(notstr.string().has_value());
}

// Many distinct keys take the indexed duplicate check; replacement must still keep the
// first position and the member count.
TEST(StateJp, DuplicateInLongObjectReplacedInPlace) {
    // Writes k0 to k1999, each with its own number as value, then repeats two of them and adds one
    // new key: 2003 members in the text, 2001 distinct keys.
    std::string text = "{";
    for (int i = 0; i < 2000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k5\":-1,\"k1999\":-2,\"new\":7}";
    const auto v = state::parse_json(text);
    ASSERT_TRUE(v.has_value());
    const Json::Object& o = *v->as_object();
    // Fatal on a mismatch, because the checks below index up to element 2000.
    ASSERT_EQ(o.size(), 2001u);
    EXPECT_EQ(o[5].key, "k5");
    EXPECT_EQ(*o[5].value.as_number(), -1.0);
    EXPECT_EQ(*o[1999].value.as_number(), -2.0);
    EXPECT_EQ(o[2000].key, "new");
    EXPECT_EQ(*v->find("k6")->as_number(), 6.0);

    // The lenient reader keeps each repeat as a member of its own, hence 2000 + 3.
    const auto jv = popovers::parse_jv(text);
    ASSERT_TRUE(jv.has_value());
    EXPECT_EQ(jv->as_object()->size(), 2003u);
}

// A step pattern read inside a fixed arena: it fits, and a too small arena fails cleanly.
TEST(StateJp, ReadsInsideAFixedArena) {
    std::string pat = "[";
    for (int i = 0; i < 16; ++i) pat += std::string(i ? "," : "") + R"({"n":-12,"g":1,"a":0,"s":1,"r":2})";
    pat += "]";

    // The null upstream resource throws on a request that the buffer cannot serve, so a successful
    // parse shows that all memory asked of the arena fitted into 64 KiB. The buffer is static to
    // stay off the stack.
    alignas(std::max_align_t) static std::byte big[64 * 1024];
    std::pmr::monotonic_buffer_resource arena(big, sizeof big, std::pmr::null_memory_resource());
    const auto v = state::parse_json(pat, &arena);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->as_array()->size(), 16u);
    EXPECT_EQ(*(*v->as_array())[3].find("n")->as_number(), -12.0);

    // With 256 bytes an allocation fails midway. The parser has to turn that into an empty result,
    // since an escaping std::bad_alloc would fail the test.
    alignas(std::max_align_t) static std::byte small[256];
    std::pmr::monotonic_buffer_resource tight(small, sizeof small, std::pmr::null_memory_resource());
    EXPECT_FALSE(state::parse_json(pat, &tight).has_value());
}

TEST(PopoversJp, SkipsLeadingSpaceAndStopsAfterValue) {
    // Here the two leading spaces are skipped, which state::Jp leaves to its caller, but the two
    // after the value are left unread.
    popovers::Jp r("  [1, .5]  tail");
    const auto v = r.value(0);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(r.text.substr(r.pos), "  tail");
    popovers::Jp s(R"("a\uD83D")");
    EXPECT_FALSE(s.string().has_value());
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

// Random edits of valid documents: the readers must never misbehave, and whatever the
// state reader accepts must read back the same after being written out again.
TEST(JsonReadersFuzz, MutatedDocumentsFailCleanlyOrRoundTrip) {
    const std::string seeds[] = {
        R"({"name":"Acid \u00e9\uD83D\uDE00","v":[1,-2.5e3,true,null,{"k":"a\/b"}],"n":0})",
        R"([[[{"a":[1,2,{"b":"\n\t"}]}]],"x\u0041",0.125,-0,1e-7])",
        "[\"\xC3\xA9\xE2\x82\xAC\",{\"\":{}},[]]",
    };
    // Mostly characters that matter to the grammar, plus a control byte and bytes that break
    // UTF-8, so that an edit is likely to hit a rule.
    const char alphabet[] = "{}[]\",:\\u0123456789abcdefABCDEF.eE+-tfnrl \t\n\x01\x80\xC3\xE2\xED\xF0\xFF";
    // The fixed seed and plain remainders give the same edits on every run and every standard
    // library, so a failure can be repeated.
    std::mt19937 rng(7);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text = seeds[i % 3];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid only for inserting at the end.
            // Erasing and overwriting test for it and then leave the text alone.
            const std::size_t at = rng() % (text.size() + 1);
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
                case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = c; break;
            }
        }
        // The lenient reader also gets each text, but its result is dropped: there the point is
        // only that it returns.
        const auto v = state::parse_json(text);
        (void)popovers::parse_jv(text);
        if (!v) continue;
        std::string out;
        dump(out, *v);
        // A string that happens to contain these letters is skipped as well, which costs only one
        // sample.
        if (out.find("inf") != std::string::npos) continue;  // not representable as JSON text
        ++accepted;
        const auto again = state::parse_json(out);
        ASSERT_TRUE(again.has_value()) << out;
        std::string out2;
        dump(out2, *again);
        // Compares the two dumps and not the edited text, because the first dump already drops
        // white space, repeated keys and alternative spellings of numbers and escapes.
        EXPECT_EQ(out2, out) << text;
    }
    // Guards against an empty success: if nearly all texts were refused, the loop would check
    // nothing.
    EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace tessaphon
