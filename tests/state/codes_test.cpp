/*
 * Checks how a patch becomes a shareable code and comes back. Writing goes from the patch to JSON
 * holding only what differs from the initial patch, then to base64url. Reading goes through
 * code_to_patch, which gives raw entries and a name, then sanitize_patch, which checks them, and
 * finally a load onto a fresh initial patch. The tests cover each stage alone and then whole round
 * trips, above all for the routing, where the graph text, algo and fb describe the same thing and
 * must agree after loading.
 */
#include "state/codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "graph/graph.h"
#include "state/base64.h"
#include "state/graph_sync.h"
#include "state/presets.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;
using test::S;

// Edits start from the initial patch because codes record differences from it: an untouched key
// adds nothing to the JSON.
P init_with(std::function<void(P&)> edit) {
    P p = P::init();
    edit(p);
    return p;
}

// The default of lvl2 is 39, so 45 is written; the name always follows the values.
TEST(PatchCode, ExampleCodeOfInitPatchWithLevel45) {
    const P p = init_with([](P& p) { p.set_num(Key::lvl2, 45); });
    EXPECT_EQ(patch_code_json(p, "Init Patch"), R"({"lvl2":45,"name":"Init Patch"})");
    EXPECT_EQ(patch_to_code(p, "Init Patch"), "eyJsdmwyIjo0NSwibmFtZSI6IkluaXQgUGF0Y2gifQ");
}

// One edit of the initial patch, the name to store, and the exact JSON expected.
struct JsonCase {
    std::string name;
    std::function<void(P&)> edit;
    std::string patch_name;
    std::string expect;
};

class PatchCodeJson : public ::testing::TestWithParam<JsonCase> {};

TEST_P(PatchCodeJson, WritesOnlyWhatDiffers) {
    const JsonCase& c = GetParam();
    const P p = init_with(c.edit);
    EXPECT_EQ(patch_code_json(p, c.patch_name), c.expect);
    // Ties the code to the JSON: it is the base64url form of the same text, with nothing added
    // around it.
    EXPECT_EQ(patch_to_code(p, c.patch_name), base64url_encode(c.expect));
}

// The name limit counts characters, not bytes: thirty two-byte letters are cut to 24, which is 48
// bytes. A value of the other kind counts as a difference even when it looks alike, so the string
// "39" is written for lvl2. Numbers use the fewest digits that read back to the same double, hence
// the long form of 0.1 + 0.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchCodeJson,
    ::testing::Values(
        JsonCase{"DefaultWithEmptyName", [](P&) {}, "", R"({"name":"Custom patch"})"},
        JsonCase{"NameCutTo24Characters", [](P&) {}, S(30, 'x'), R"({"name":")" + S(24, 'x') + R"("})"},
        JsonCase{"UnicodeNameCutByCharacters", [](P&) {}, [] { S s; for (int i = 0; i < 30; ++i) s += "\xC3\xA9"; return s; }(),
                 [] { S s = R"({"name":")"; for (int i = 0; i < 24; ++i) s += "\xC3\xA9"; return s + R"("})"; }()},
        JsonCase{"NameEscaped", [](P&) {}, "a\"b\\c\n", R"({"name":"a\"b\\c\n"})"},
        JsonCase{"CatalogueOrder",
                 [](P& p) {
                     // Set in a different order from the expected text: the writer follows the
                     // catalogue, not the calls.
                     p.set_num(Key::volume, 50);
                     p.set_str(Key::mode, "am");
                     p.set_num(Key::cutoff, 440.5);
                 },
                 "n", R"({"mode":"am","cutoff":440.5,"volume":50,"name":"n"})"},
        JsonCase{"DefaultValueSetAgainNotWritten", [](P& p) { p.set_num(Key::lvl2, 39); p.set_str(Key::mode, "fm"); }, "n",
                 R"({"name":"n"})"},
        JsonCase{"AbsentKeyNotWritten", [](P& p) { p.erase(Key::lvl1); }, "n", R"({"name":"n"})"},
        JsonCase{"OtherKindAlwaysDiffers", [](P& p) { p.set_str(Key::lvl2, "39"); p.set_num(Key::mode, 0); }, "n",
                 R"({"mode":0,"lvl2":"39","name":"n"})"},
        JsonCase{"ShortestDigits", [](P& p) { p.set_num(Key::glide, 0.1 + 0.2); }, "n",
                 R"({"glide":0.30000000000000004,"name":"n"})"},
        JsonCase{"NegativeNumber", [](P& p) { p.set_num(Key::tilt, -2.5); }, "n", R"({"tilt":-2.5,"name":"n"})"}),
    [](const auto& info) { return info.param.name; });

// Every factory preset survives code -> decode -> sanitise -> load unchanged.
class PresetCodeRoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PresetCodeRoundTrip, LoadsBackToTheSamePatch) {
    const Preset& preset = PRESETS[GetParam()];
    P original = P::init();
    apply_preset(original, preset);
    const std::string code = patch_to_code(original, preset.name);
    // A code must stay within letters, digits, "-" and "_" so that it can sit in a link without
    // escaping.
    for (char c : code) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << code;

    const auto decoded = code_to_patch(code);
    ASSERT_TRUE(decoded.has_value());
    // The full name went in, so the same 24-character cut is applied to the expected one.
    EXPECT_EQ(decoded->name, S(utf8_prefix(preset.name, 24)));
    const PatchParams checked = sanitize_patch(decoded->entries);
    // Equal sizes mean that every entry was accepted. A dropped entry would otherwise surface only
    // as a default value in the loaded patch.
    EXPECT_EQ(checked.size(), decoded->entries.size()) << "the sanitiser dropped an entry of a preset code";

    P loaded = P::init();
    apply_preset(loaded, checked);
    // Comparing key by key first makes a failure name the key; the whole comparison at the end
    // also catches keys that only the loaded patch has.
    for (const P::Entry& e : original) {
        ASSERT_TRUE(loaded.has(e.key)) << key_name(e.key);
        EXPECT_EQ(loaded.get(e.key), e.value()) << key_name(e.key);
    }
    EXPECT_TRUE(loaded == original);
}

INSTANTIATE_TEST_SUITE_P(Presets, PresetCodeRoundTrip, ::testing::Range<std::size_t>(0, kPresetCount),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so spaces
                             // and punctuation are left out. Two presets whose names differ only
                             // in those would clash.
                             S id;
                             for (char c : PRESETS[info.param].name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) id += c;
                             return id;
                         });

// The code of {"lvl2":45,"name":"a" + three "?" + three ">"} holds both '-' and '_'; its standard-alphabet
// form is eyJsdmwyIjo0NSwibmFtZSI6ImE/Pz8+Pj4ifQ==.
const S kPlain = "eyJsdmwyIjo0NSwibmFtZSI6ImE_Pz8-Pj4ifQ";

// Shared by the accepted forms and the refused ones below.
struct PasteCase {
    std::string name;
    std::string text;
};

class CodePaste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(CodePaste, DecodesLikeThePlainCode) {
    const auto decoded = code_to_patch(GetParam().text);
    ASSERT_TRUE(decoded.has_value());
    // The backslashes keep two question marks and the next character from forming a trigraph; the
    // text is "a", three "?" and three ">".
    EXPECT_EQ(decoded->name, "a?\?\?>>>");
    ASSERT_EQ(decoded->entries.size(), 1u);
    EXPECT_EQ(decoded->entries[0].first, "lvl2");
    EXPECT_EQ(decoded->entries[0].second, PVal(45.0));
}

// Each form must reduce to the same code: an optional "#" and "p=" in front, white space anywhere,
// either alphabet, and padding at the end. The line break case cuts the code at 10 and 19 and
// joins the pieces with different breaks, so no character is lost.
INSTANTIATE_TEST_SUITE_P(
    Forms, CodePaste,
    ::testing::Values(PasteCase{"Plain", kPlain}, PasteCase{"LinkFragment", "#p=" + kPlain},
                      PasteCase{"HashOnly", "#" + kPlain}, PasteCase{"PEqualsOnly", "p=" + kPlain},
                      PasteCase{"LineBreaksInside", kPlain.substr(0, 10) + "\r\n" + kPlain.substr(10, 9) + "\n\t \f" +
                                                        kPlain.substr(19)},
                      PasteCase{"StandardAlphabetWithPadding", "eyJsdmwyIjo0NSwibmFtZSI6ImE/Pz8+Pj4ifQ=="},
                      PasteCase{"SurroundingUnicodeSpace", "\xC2\xA0\xE3\x80\x80 \n#p=" + kPlain + "\n\xE2\x80\xA8"},
                      PasteCase{"WhiteSpaceAroundJson", base64url_encode(" \r\n{\"lvl2\":45,\"name\":\"a?\?\?>>>\"}\t ")}),
    [](const auto& info) { return info.param.name; });

class CodeReject : public ::testing::TestWithParam<PasteCase> {};

TEST_P(CodeReject, GivesNothing) { EXPECT_FALSE(code_to_patch(GetParam().text).has_value()); }

// Faults are placed at each stage: the prefix, the alphabet, the leftover bits, the JSON and its
// UTF-8. For the bits, "{}" encodes as "e30", and "e31" sets one of the two unused bits. The root
// must be a single object with nothing but white space around it.
INSTANTIATE_TEST_SUITE_P(
    Faults, CodeReject,
    ::testing::Values(PasteCase{"Empty", ""}, PasteCase{"OnlyLinkPrefix", "#p="},
                      PasteCase{"CharacterOutsideAlphabet", kPlain.substr(0, 8) + "*" + kPlain.substr(9)},
                      PasteCase{"EqualsInside", kPlain.substr(0, 8) + "=" + kPlain.substr(8)},
                      PasteCase{"LoneCharacterInLastGroup", kPlain + "A"},
                      PasteCase{"NonZeroUnusedBits", base64url_encode("{}").substr(0, 2) + "1"},
                      PasteCase{"PrefixInWrongOrder", "p=#" + kPlain},
                      PasteCase{"JsonArray", base64url_encode(R"([{"lvl2":45}])")},
                      PasteCase{"JsonString", base64url_encode(R"("lvl2")")},
                      PasteCase{"NotJson", base64url_encode("lvl2=45")},
                      PasteCase{"TextAfterObject", base64url_encode(R"({"lvl2":45} x)")},
                      PasteCase{"TwoObjects", base64url_encode(R"({}{})")},
                      PasteCase{"InvalidUtf8", base64url_encode("{\"name\":\"\xFF\"}")},
                      PasteCase{"OverlongUtf8", base64url_encode("{\"name\":\"\xC0\xAF\"}")},
                      PasteCase{"EncodedSurrogate", base64url_encode("{\"name\":\"\xED\xA0\x80\"}")},
                      PasteCase{"TruncatedUtf8", base64url_encode("{\"name\":\"\xE2\x82\"}")}),
    [](const auto& info) { return info.param.name; });

// Feeds JSON text through the real decoder. A function that returns a value cannot use ASSERT, so
// a failure is recorded and an empty result is returned; callers then check the entry count before
// indexing.
DecodedCode decode_json(std::string_view json) {
    const auto d = code_to_patch(base64url_encode(json));
    EXPECT_TRUE(d.has_value()) << json;
    return d.value_or(DecodedCode{});
}

TEST(CodeMembers, NumbersAndStringsPassRawOtherKindsAreIgnored) {
    // Decoding keeps strings and numbers in the order written, even under unknown keys, and skips
    // true, null and arrays.
    const DecodedCode d = decode_json(R"({"lvl2":"45","lvl3":true,"lvl4":null,"lvl5":[1],"bogus":3,"mode":"am"})");
    EXPECT_EQ(d.name, "");
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(d.entries[0], RawEntry("lvl2", S("45")));
    EXPECT_EQ(d.entries[1], RawEntry("bogus", 3.0));
    EXPECT_EQ(d.entries[2], RawEntry("mode", S("am")));

    // The sanitiser is the stage that knows the catalogue: it drops "bogus", turns the text "45"
    // into a number, and returns the entries in catalogue order, so mode now comes first.
    const PatchParams checked = sanitize_patch(d.entries);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[0].first, Key::mode);
    EXPECT_EQ(checked[1].first, Key::lvl2);
    EXPECT_EQ(checked[1].second, PVal(45.0));
}

TEST(CodeMembers, DuplicateKeyKeepsFirstPositionWithLastValue) {
    // The second lvl2 replaces the value 1 with 3 but stays ahead of lvl3. A repeated name also
    // takes the last value.
    const DecodedCode d = decode_json(R"({"lvl2":1,"lvl3":2,"lvl2":3,"name":"x","name":"y"})");
    EXPECT_EQ(d.name, "y");
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0], RawEntry("lvl2", 3.0));
    EXPECT_EQ(d.entries[1], RawEntry("lvl3", 2.0));
}

TEST(CodeMembers, NameRules) {
    EXPECT_EQ(decode_json(R"({"name":7,"lvl2":1})").name, "");
    EXPECT_EQ(decode_json(R"({"name":7,"lvl2":1})").entries.size(), 1u) << "a non-string name is not an entry";
    // Reading applies the 24-character cut as well, so a code made elsewhere cannot bring in a
    // longer name. Escaped letters are counted after they are decoded.
    EXPECT_EQ(decode_json(R"({"name":"abcdefghijklmnopqrstuvwxyz0123"})").name, "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(decode_json(R"({"name":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})").name,
              [] { S s; for (int i = 0; i < 24; ++i) s += "\xC3\xA9"; return s; }());
}

// A patch with every kind of value, including a name with quotes and unicode, round trips.
TEST(CodeRoundTrip, EditedPatchAndNameSurvive) {
    P p = init_with([](P& p) {
        p.set_str(Key::mode, "both");
        p.set_num(Key::cutoff, 1234.5678);
        p.set_num(Key::fltEnvAmt, -4800);
        // Small enough that a fixed number of decimals would lose it.
        p.set_num(Key::glide, 1e-7);
        p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})");
    });
    const S name = "\"Bell\" \xE2\x84\x96 2";
    const auto d = code_to_patch(patch_to_code(p, name));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->name, name);
    P back = P::init();
    // Entries are set directly, without apply_preset, so the comparison covers the code and the
    // sanitiser alone.
    for (const auto& [k, v] : sanitize_patch(d->entries)) back.set(k, v);
    EXPECT_TRUE(back == p);
}

// A name that is not UTF-8 (a command-line argument, an old file) once made a code the program
// itself rejected: the bad bytes become U+FFFD, and the cut still counts characters.
TEST(CodeRoundTrip, NameThatIsNotUtf8StillLoads) {
    struct Case {
        S name, loaded;
    };
    const S r = "\xEF\xBF\xBD";  // U+FFFD
    // Each bad byte becomes its own U+FFFD: the three bytes of the surrogate give three, the cut
    // letter gives one. The first literal is split because "A" and "B" are hex digits and would
    // join the escape before them. Thirty bad bytes become thirty characters, and the cut leaves
    // 24.
    const Case cases[] = {{"\xFF\xFE" "AB", r + r + "AB"},
                          {"ok\xC3", "ok" + r},                   // cut inside a character
                          {"\xED\xA0\x80", r + r + r},          // a surrogate
                          {"\xC0\xAF", r + r},                   // an overlong "/"
                          {S(30, '\x80'), [&] { S s; for (int i = 0; i < 24; ++i) s += r; return s; }()}};
    for (const Case& c : cases) {
        const auto d = code_to_patch(patch_to_code(P::init(), c.name));
        ASSERT_TRUE(d.has_value()) << ::testing::PrintToString(c.name);
        EXPECT_EQ(d->name, c.loaded);
    }
}

// Found by fuzzing: a code whose routing text is unreadable (so the default graph plays) but whose
// algo is 3. Its own code once left the default graph out, and loading that played algorithm 3.
TEST(CodeRoundTrip, LoadedPatchCodeLoadsTheSameRouting) {
    const char* code =
        "eyJ1bmkiOjMsIndpZHRoIjo3NSwiYWxnbyI6MywiYWxnb0dyYXBoIjoie1wiYVwiOlwiYzNcIixcImVcIjpbWzIsMV0sWzQsM11dLFwiY1wiOlsx"
        "LDNdLFwibFwiOlt7XCJvXCI6RzRdLFwiZFwiOjB9XX0iLCJyYXRpbzQiOjIsImx2bDIiOjMwLCJsdmwzIjo1NSwibHZsNCI6MjUsImF0ayI6MC4w"
        "Mywic3VzIjoxMDAsInJlbCI6MC40LCJjdXRvZmYiOjUyMDAsInRpbHQiOi0xLCJjaG9NaXgiOjMwLCJ2ZXJiTWl4IjozMCwidmVyYkRhbXAiOjU1"
        "LCJwdW1wQW10Ijo2NSwibmFtZSI6IlB1bXAgQ2hvcmRzIn0";
    // An unreadable code gives back the plain initial patch.
    auto load = [](std::string_view text) {
        const auto d = code_to_patch(text);
        P p = P::init();
        if (d) apply_preset(p, sanitize_patch(d->entries));
        return p;
    };
    const P first = load(code);
    // The default algo is 1, so 3 proves that the code was really read. Without this, two initial
    // patches would compare equal and the test would pass for nothing.
    ASSERT_EQ(first.num(Key::algo), 3.0);
    const P second = load(patch_to_code(first, "again"));
    EXPECT_EQ(second.str_(Key::algoGraph), first.str_(Key::algoGraph));
    EXPECT_TRUE(second == first);
}

// The densest routing the editor can hold (every downward edge, four long loops at full
// depth, several carriers) still travels through a code unchanged.
TEST(CodeRoundTrip, DensestRoutingSurvives) {
    // Edges run from each higher number to each lower one: 1 + 2 + 3 + 4 + 5 = 15 for sources 2 to
    // 6.
    std::string text = R"({"a":"u","e":[)";
    for (int from = 2; from <= 6; ++from)
        for (int to = 1; to < from; ++to) {
            text += '[';
            text += std::to_string(from);
            text += ',';
            text += std::to_string(to);
            text += "],";
        }
    // Turns the comma after the last edge into the bracket that closes the list.
    text.back() = ']';
    text += R"(,"c":[1,2,3],"l":[{"o":[6,5,4,3,2,1],"d":100},{"o":[6,4,2,1],"d":99},{"o":[5,3,1],"d":98},)"
            R"({"o":[6,5,4,3,2],"d":97}]})";
    const Graph dense = parse_graph(text);
    // Confirms that parsing kept all edges and loops; a trimmed graph would make the round trip
    // easier than intended.
    ASSERT_EQ(dense.edges.size(), 15u);
    ASSERT_EQ(dense.loops.size(), 4u);

    P p = P::init();
    p.set_str(Key::algoGraph, graph_string(dense));
    const auto d = code_to_patch(patch_to_code(p, "dense"));
    ASSERT_TRUE(d.has_value());
    P loaded = P::init();
    apply_preset(loaded, sanitize_patch(d->entries));
    EXPECT_EQ(parse_graph(loaded.str_(Key::algoGraph)), dense);
    // Only the graph text was set on p, yet the loaded patch must read fb as 100, the depth of the
    // first loop.
    EXPECT_EQ(loaded.num(Key::fb), 100);
}


// One copy and paste gives back exactly the patch that was copied, whatever the routing
// keys say about each other.
struct RoutingCase {
    std::string name;
    std::function<void(P&)> edit;  // applied to a loaded preset, as the window would
};

class CodeRoutingRoundTrip : public ::testing::TestWithParam<RoutingCase> {};

TEST_P(CodeRoutingRoundTrip, LoadsBackExactly) {
    P p = P::init();
    // The lookup is dereferenced unchecked, so renaming this preset means changing the name here
    // too.
    apply_preset(p, PRESETS[*find_preset("True DX E-Piano")]);
    GetParam().edit(p);
    const auto d = code_to_patch(patch_to_code(p, "x"));
    ASSERT_TRUE(d.has_value());
    P loaded = P::init();
    apply_preset(loaded, sanitize_patch(d->entries));
    // Compares the stored text, not the parsed graph, so even a different spelling of the same
    // routing fails. The three routing keys come before the whole patch so that a failure shows
    // which one moved.
    EXPECT_EQ(loaded.str_(Key::algoGraph), p.str_(Key::algoGraph));
    EXPECT_EQ(loaded.num(Key::fb), p.num(Key::fb));
    EXPECT_EQ(loaded.num(Key::algo), p.num(Key::algo));
    EXPECT_TRUE(loaded == p);
    // Copying the loaded patch again must give the same code, so repeated sharing does not drift.
    EXPECT_EQ(patch_to_code(loaded, "x"), patch_to_code(p, "x")) << "the next copy says the same";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CodeRoutingRoundTrip,
    ::testing::Values(
        // The algorithm picker stores the graph but not algo: STACK is the default text.
        RoutingCase{"StackPickedWhileAlgoSaysPairs",
                    [](P& p) { p.set_str(Key::algoGraph, graph_string(default_graph())); }},
        RoutingCase{"FractionalFeedbackOnClassicGraph",
                    [](P& p) { p.set_num(Key::fb, 40.5); sync_graph(p, Key::fb); }},
        RoutingCase{"FractionalFeedbackOnDefaultGraph",
                    [](P& p) { p.set_num(Key::algo, 1); sync_graph(p, Key::algo); p.set_num(Key::fb, 0.4); sync_graph(p, Key::fb); }},
        RoutingCase{"FractionalFeedbackOnCustomGraph",
                    [](P& p) {
                        // The loop says 40 while fb is then set to 62.5. sync_graph is called
                        // after the change and told which key changed, as in the cases above.
                        p.set_str(Key::algoGraph, R"({"a":"u","e":[[3,1],[2,1]],"c":[1],"l":[{"o":[2],"d":40}]})");
                        p.set_num(Key::fb, 62.5);
                        sync_graph(p, Key::fb);
                    }},
        RoutingCase{"ClassicGraphOfAnotherAlgo",
                    [](P& p) { p.set_str(Key::algoGraph, graph_string(classic_graph(5, 30))); p.set_num(Key::fb, 30); }}),
    [](const auto& info) { return info.param.name; });

// Codes of presets keep their old bytes: the routing is written exactly when it is not
// the default text, as before.
TEST(PatchCode, PresetCodesWriteTheGraphOnlyWhenItIsNotTheDefault) {
    for (const Preset& preset : PRESETS) {
        P p = P::init();
        apply_preset(p, preset);
        const bool default_graph_text = p.str_(Key::algoGraph) == graph_string(default_graph());
        // Both sides are booleans, so this fails in either direction: a default graph that is
        // written, or another graph that is left out.
        EXPECT_EQ(patch_code_json(p, preset.name).find("\"algoGraph\"") == S::npos, default_graph_text) << preset.name;
    }
}

}  // namespace
}  // namespace tessaphon
