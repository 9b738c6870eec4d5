/*
 * Reads routing graphs from short JSON text, normalises them and writes them back in one canonical
 * form. Most tests pass text or hand-set fields through parse_graph, norm_graph and graph_string,
 * then require that a second pass changes nothing. Text that is not a readable object, or is
 * longer than 600 bytes, gives the default graph; a readable object keeps its usable parts and
 * loses the rest. Further tests cover tags, text length and random input. A counting memory
 * resource shows when parsing outgrows its scratch arena or touches the default resource.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace tessaphon {
namespace {

// Expected whenever the input cannot be read as an object at all.
const std::string kDefaultText = R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})";
// Expected when an object was read but held nothing usable. Keeping this apart from the default
// text shows which of the two ways a case took.
const std::string kEmptyText = R"({"a":"u","e":[],"c":[],"l":[]})";

struct NormCase {
    std::string name;
    std::string input;
    std::string canonical;
};

class GraphNormalisation : public ::testing::TestWithParam<NormCase> {};

// Each rule is checked through the text form, and the canonical result must read back unchanged.
TEST_P(GraphNormalisation, ReadsToCanonicalText) {
    const NormCase& c = GetParam();
    const Graph g = parse_graph(c.input);
    EXPECT_EQ(graph_string(g), c.canonical);
    // Comparing graphs as well as texts shows that the canonical form loses nothing the graph
    // holds.
    EXPECT_EQ(parse_graph(c.canonical), g);
}

// Edges are accepted in input order and sorted only afterwards, so of 1 to 2 and 2 to 1 the first
// listed survives. In EdgeElementsConvertedToInteger, true reads as 1 and 3.9 as 3, while a
// string, null or false gives no valid operator and drops its edge. Loops are filtered before
// their edges are checked: 0, 5, 9, 4, 5 shrinks to 5, 4, which needs the edge from 5 to 4 among
// the accepted ones. Only loops that survive count toward the limit of four.
INSTANTIATE_TEST_SUITE_P(
    Rules, GraphNormalisation,
    ::testing::Values(
        NormCase{"EmptyObjectIsEmptyGraph", "{}", kEmptyText},
        NormCase{"NotJsonGivesDefault", "routing", kDefaultText},
        NormCase{"EmptyTextGivesDefault", "", kDefaultText},
        NormCase{"ArrayGivesDefault", "[[2,1]]", kDefaultText},
        NormCase{"NumberGivesDefault", "42", kDefaultText},
        NormCase{"TrailingCommaInEdgesGivesDefault", R"({"e":[[2,1],],"c":[1]})", kDefaultText},
        NormCase{"TextAfterObjectIgnored", R"({"c":[1]} and then {"c":[2]})",
                 R"({"a":"u","e":[],"c":[1],"l":[]})"},
        NormCase{"WhiteSpaceAnywhere", " {\n\"a\" : \"c2\" ,\t\"c\" : [ 1 , 4 ] } ",
                 R"({"a":"c2","e":[],"c":[1,4],"l":[]})"},
        NormCase{"FirstOfTwoCycleEdgesWins", R"({"e":[[1,2],[2,1]]})",
                 R"({"a":"u","e":[[1,2]],"c":[],"l":[]})"},
        NormCase{"EdgeClosingLongCycleDropped", R"({"e":[[1,2],[2,3],[3,1],[1,3]]})",
                 R"({"a":"u","e":[[1,2],[1,3],[2,3]],"c":[],"l":[]})"},
        NormCase{"SelfOutOfRangeAndDuplicateEdgesDropped", R"({"e":[[3,3],[0,2],[2,7],[1,2],[1,2],[-1,2]]})",
                 R"({"a":"u","e":[[1,2]],"c":[],"l":[]})"},
        NormCase{"EdgesSortedByFromThenTo", R"({"e":[[6,1],[2,3],[2,1],[5,4]]})",
                 R"({"a":"u","e":[[2,1],[2,3],[5,4],[6,1]],"c":[],"l":[]})"},
        NormCase{"EdgeElementsConvertedToInteger", R"({"e":[[true,2],[3.9,1.2],["4",1],[null,1],[false,5]]})",
                 R"({"a":"u","e":[[1,2],[3,1]],"c":[],"l":[]})"},
        NormCase{"ShortEdgeSkippedLongEdgeCut", R"({"e":[[2],5,[4,3,9],{"a":1}]})",
                 R"({"a":"u","e":[[4,3]],"c":[],"l":[]})"},
        NormCase{"EdgesNotAnArrayIgnored", R"({"e":{"x":[2,1]},"c":[1]})",
                 R"({"a":"u","e":[],"c":[1],"l":[]})"},
        NormCase{"CarriersFilteredUniqueSorted", R"({"c":[0,7,2,2,1]})",
                 R"({"a":"u","e":[],"c":[1,2],"l":[]})"},
        NormCase{"CarrierFractionsTruncateTowardZero", R"({"c":[1.9,-0.5,6.99,1e300,-1e300]})",
                 R"({"a":"u","e":[],"c":[1,6],"l":[]})"},
        NormCase{"OnlyFirstEntryOfAKeyCounts", R"({"c":[3],"c":[4],"a":"c5","a":"c6"})",
                 R"({"a":"c5","e":[],"c":[3],"l":[]})"},
        NormCase{"LoopRepeatsRemovedDepthClampedHigh", R"({"l":[{"o":[4,4,4],"d":150}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[4],"d":100}]})"},
        NormCase{"LoopDepthClampedLow", R"({"l":[{"o":[4],"d":-3}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[4],"d":0}]})"},
        NormCase{"LoopDepthTruncated", R"({"l":[{"o":[4],"d":2.9}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[4],"d":2}]})"},
        NormCase{"LoopDepthSaturatesAtIntegerLimits",
                 R"({"l":[{"o":[4],"d":9223372036854775808},{"o":[3],"d":1e300},{"o":[2],"d":-1e300}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[4],"d":100},{"o":[3],"d":100},{"o":[2],"d":0}]})"},
        NormCase{"LoopDepthFromBoolAndMissing", R"({"l":[{"o":[4],"d":true},{"o":[3]}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[4],"d":1},{"o":[3],"d":0}]})"},
        NormCase{"LoopWithoutItsEdgeDropped", R"({"l":[{"o":[1,2],"d":5}]})", kEmptyText},
        NormCase{"LoopAgainstEdgeDirectionDropped", R"({"e":[[1,2]],"l":[{"o":[2,1],"d":5}]})",
                 R"({"a":"u","e":[[1,2]],"c":[],"l":[]})"},
        NormCase{"ChainedLoopKeptInGivenOrder", R"({"e":[[3,2],[2,1]],"l":[{"o":[3,2,1],"d":40}]})",
                 R"({"a":"u","e":[[2,1],[3,2]],"c":[],"l":[{"o":[3,2,1],"d":40}]})"},
        NormCase{"LoopEdgeMustSurviveNormalisation", R"({"e":[[1,2],[2,1]],"l":[{"o":[2,1]}]})",
                 R"({"a":"u","e":[[1,2]],"c":[],"l":[]})"},
        NormCase{"LoopOperatorsFilteredBeforeChainCheck", R"({"e":[[5,4]],"l":[{"o":[0,5,9,4,5],"d":7}]})",
                 R"({"a":"u","e":[[5,4]],"c":[],"l":[{"o":[5,4],"d":7}]})"},
        NormCase{"LoopEmptyAfterFilteringDropped", R"({"l":[{"o":[0,7]},{"o":"4"},{"d":9}]})", kEmptyText},
        NormCase{"NonObjectLoopsSkipped", R"({"l":[[4],4,"x",null,{"o":[6],"d":3}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[6],"d":3}]})"},
        NormCase{"FifthLoopDropped",
                 R"({"l":[{"o":[1]},{"o":[2]},{"o":[3]},{"o":[4]},{"o":[5]}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[1],"d":0},{"o":[2],"d":0},{"o":[3],"d":0},{"o":[4],"d":0}]})"},
        NormCase{"DroppedLoopsDoNotCountTowardFour",
                 R"({"l":[{"o":[1,2]},{"o":[]},{"o":[1]},{"o":[2]},{"o":[3]},{"o":[4]}]})",
                 R"({"a":"u","e":[],"c":[],"l":[{"o":[1],"d":0},{"o":[2],"d":0},{"o":[3],"d":0},{"o":[4],"d":0}]})"},
        NormCase{"OperatorMaySitInSeveralLoops", R"({"e":[[4,3]],"l":[{"o":[4]},{"o":[4,3],"d":9}]})",
                 R"({"a":"u","e":[[4,3]],"c":[],"l":[{"o":[4],"d":0},{"o":[4,3],"d":9}]})"},
        NormCase{"TagNotAStringIsUser", R"({"a":12})", kEmptyText},
        NormCase{"TagCutToFourBytesBeforeChecking", R"({"a":"d+327"})",
                 R"({"a":"d+32","e":[],"c":[],"l":[]})"},
        NormCase{"TagUnicodeEscapeSkipped", R"({"a":"c\u00e93"})", R"({"a":"c3","e":[],"c":[],"l":[]})"},
        NormCase{"TagWithNonAsciiByteIsUser", "{\"a\":\"c\xc3\xa9\"}", kEmptyText}),
    [](const auto& info) { return info.param.name; });

// Validity and label are separate results: graph_name gives a label even for a tag that valid_tag
// rejects.
struct TagCase {
    std::string name;
    std::string tag;
    bool valid;
    std::string label;  // graph_name of a graph carrying this tag
};

class GraphTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(GraphTag, ValidityAndLabel) {
    const TagCase& c = GetParam();
    EXPECT_EQ(valid_tag(c.tag), c.valid);
    Graph g;
    // Setting the field directly keeps an invalid tag in place; parse_graph would replace it
    // before graph_name could see it.
    g.tag = c.tag;
    EXPECT_EQ(graph_name(g), c.label);
    // Through the text form an invalid tag becomes "u" and a valid one survives.
    const Graph read = parse_graph(R"({"a":")" + c.tag + R"("})");
    EXPECT_EQ(read.tag, c.valid ? c.tag : "u");
}

// A classic number is clamped for its label, so c12 shows ORGAN, while a DX7 number is shown as
// read, so d33 shows DX7 33. Where the rest of the tag is not wholly a number, as in d3x, the
// label falls back to 1. The tags are at most four bytes long, so the parser's cut to four bytes
// does not change them on the way through the text form.
INSTANTIATE_TEST_SUITE_P(
    Tags, GraphTag,
    ::testing::Values(TagCase{"User", "u", true, "CUSTOM"},
                      TagCase{"Empty", "", false, "CUSTOM"},
                      TagCase{"Letter", "x", false, "CUSTOM"},
                      TagCase{"UserWithSuffix", "u1", false, "CUSTOM"},
                      TagCase{"Classic1", "c1", true, "STACK"},
                      TagCase{"Classic2", "c2", true, "STACK+1"},
                      TagCase{"Classic3", "c3", true, "PAIRS"},
                      TagCase{"Classic4", "c4", true, "BRANCH"},
                      TagCase{"Classic5", "c5", true, "FAN"},
                      TagCase{"Classic6", "c6", true, "ORGAN"},
                      TagCase{"Classic0", "c0", false, "STACK"},
                      TagCase{"Classic7", "c7", false, "ORGAN"},
                      TagCase{"Classic12", "c12", false, "ORGAN"},
                      TagCase{"ClassicBare", "c", false, "STACK"},
                      TagCase{"ClassicNotANumber", "cx", false, "STACK"},
                      TagCase{"Dx1", "d1", true, "DX7 1"},
                      TagCase{"Dx7", "d7", true, "DX7 7"},
                      TagCase{"Dx32", "d32", true, "DX7 32"},
                      TagCase{"DxPlus5", "d+5", true, "DX7 5"},
                      TagCase{"DxPlusLeadingZero", "d+05", true, "DX7 5"},
                      TagCase{"DxPlusZero", "d+0", false, "DX7 0"},
                      TagCase{"Dx33", "d33", false, "DX7 33"},
                      TagCase{"DxLeadingZero", "d05", false, "DX7 5"},
                      TagCase{"DxNegative", "d-3", false, "DX7 -3"},
                      TagCase{"DxBare", "d", false, "DX7 1"},
                      TagCase{"DxPlusOnly", "d+", false, "DX7 1"},
                      TagCase{"DxTrailingLetter", "d3x", false, "DX7 1"},
                      TagCase{"DxSpace", "d 3", false, "DX7 1"}),
    [](const auto& info) { return info.param.name; });

// A default-constructed Graph is the empty graph, not the default stack; code that wants a
// playable routing has to call default_graph().
TEST(GraphText, EmptyGraphAndDefaultGraphHaveTheirFixedTexts) {
    EXPECT_EQ(graph_string(Graph{}), kEmptyText);
    EXPECT_EQ(graph_string(default_graph()), kDefaultText);
}

TEST(GraphText, WriterRepairsHandEditedFields) {
    Graph g;
    g.tag = "c9";
    g.edges = {{3, 1}, {2, 1}};
    g.carriers = {4, 1};
    // Loops on a single operator need no edge, so both survive and only their depths change: 250
    // becomes 100 and -4 becomes 0.
    g.loops = {Loop{{5}, 250}, Loop{{6}, -4}};
    EXPECT_EQ(graph_string(g),
              R"({"a":"u","e":[[2,1],[3,1]],"c":[1,4],"l":[{"o":[5],"d":100},{"o":[6],"d":0}]})");
}

// The writer sorts lists and clamps depths but leaves operator numbers alone, so 255 is written as
// it stands and gives three digits everywhere. Thirty edges, six carriers and four loops of six
// operators add up to 17 + 299 + 7 + 23 + 7 + 159 + 2 = 514 bytes, brackets and commas included.
TEST(GraphText, EveryListFullOfWideNumbersFitsTheFixedBuffer) {
    Graph g;
    g.tag = "d+32";  // valid and four bytes, the longest a normalised graph keeps
    while (!g.edges.full()) g.edges.push_back(Edge{255, 255});
    while (!g.carriers.full()) g.carriers.push_back(255);
    while (!g.loops.full()) {
        Loop loop{{}, 100};
        while (!loop.ops.full()) loop.ops.push_back(255);
        g.loops.push_back(loop);
    }
    std::array<char, kGraphStringCapacity> buf;
    // Writes into the caller's array and returns the length. The text below is built from that
    // length, so no terminator is relied on.
    const std::size_t n = graph_string_into(g, buf);
    ASSERT_EQ(n, 514u);  // the longest text the capacity is sized for
    const std::string text(buf.data(), n);
    EXPECT_EQ(text.substr(0, 24), R"({"a":"d+32","e":[[255,25)");
    EXPECT_EQ(text.substr(text.size() - 35), R"(255,255,255,255,255,255],"d":100}]})");
}

TEST(GraphText, LongHandSetTagIsWrittenWhole) {
    Graph g = dx7_graph(1);
    // Leading zeros are allowed after the plus sign, so this tag of 2003 bytes still means DX7 1.
    // The four-byte cut belongs to reading, so the writer must cope with a text far longer than
    // any normalised graph needs.
    g.tag = "d+" + std::string(2000, '0') + "1";  // still a valid tag
    ASSERT_TRUE(valid_tag(g.tag));
    const std::string dx1 = graph_string(dx7_graph(1));
    ASSERT_EQ(dx1.substr(0, 8), R"({"a":"d1)");
    // The first eight characters of the short text end just after its tag d1, so the rest can be
    // joined to the long tag to form the expected text.
    EXPECT_EQ(graph_string(g), R"({"a":")" + g.tag + dx1.substr(8));
}

TEST(GraphText, SixHundredByteCap) {
    // A valid text padded with white space to an exact length.
    auto padded = [](std::size_t length) {
        std::string text = R"({"a":"c3","c":[2])";
        // One place is kept back for the closing brace, so the result has exactly the length asked
        // for. The blanks lie inside the object and are part of what must be read.
        text += std::string(length - text.size() - 1, ' ');
        text += '}';
        return text;
    };
    const std::string at_cap = padded(600), over_cap = padded(601);
    ASSERT_EQ(at_cap.size(), 600u);
    EXPECT_EQ(graph_string(parse_graph(at_cap)), R"({"a":"c3","e":[],"c":[2],"l":[]})");
    // Both texts are valid and differ by one blank, so the length alone decides. An overlong text
    // is refused as a whole, not cut.
    EXPECT_EQ(parse_graph(over_cap), default_graph());
}

// Counts what the parser's scratch arena could not hold.
class CountingResource : public std::pmr::memory_resource {
public:
    // Counts allocations only; giving memory back leaves it unchanged, so it shows whether this
    // resource was ever asked.
    std::size_t calls = 0;

private:
    void* do_allocate(std::size_t bytes, std::size_t align) override {
        ++calls;
        // Forwards to the new and delete resource by name, not to the default resource. The last
        // test installs this object as the default, and asking for the default there would make it
        // call itself without end.
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    // Equality is identity, so containers do not treat two counters as interchangeable.
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

TEST(GraphText, LargestRealGraphParsesWithinTheScratchArena) {
    // Fifteen edges (every forward pair), six carriers, four long loops, padded to the cap.
    Graph g;
    g.tag = "d+32";
    // Every edge runs from a higher to a lower number, which rules out cycles and gives 5 + 4 + 3
    // + 2 + 1 = 15 edges, the most six operators can have without one.
    for (int from = 6; from >= 2; --from)
        for (int to = from - 1; to >= 1; --to) g.edges.push_back(Edge{Op(from), Op(to)});
    g.carriers = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 4; ++k) g.loops.push_back(Loop{{6, 5, 4, 3, 2, 1}, 100});
    // The edges were added from 6 downward; normalising sorts them so that the parsed graph can
    // compare equal.
    g = norm_graph(to_raw(g));
    std::string text = graph_string(g);
    ASSERT_EQ(g.edges.size(), 15u);
    ASSERT_EQ(g.loops.size(), 4u);
    // Blanks after the opening brace bring the text to exactly the longest length accepted. The
    // subtraction is unsigned, so the text must not already be longer than the cap.
    text.insert(1, kMaxGraphText - text.size(), ' ');

    CountingResource overflow;
    // The second argument receives the requests the scratch arena cannot meet, so a count of 0
    // means the whole parse fitted.
    EXPECT_EQ(parse_graph(text, &overflow), g);
    EXPECT_EQ(overflow.calls, 0u);
}

TEST(GraphText, PathologicalTextSpillsOverAndStillParses) {
    std::string text = R"({"c":[)";
    while (text.size() < 590) text += "3,";
    // The loop stops at 590 bytes with 292 threes in the list, and these three bytes make 593.
    text += "2]}";
    // Above the cap the parser would return the default graph without reading the list, and the
    // spill would never be tried.
    ASSERT_LE(text.size(), kMaxGraphText);
    CountingResource overflow;
    EXPECT_EQ(graph_string(parse_graph(text, &overflow)), R"({"a":"u","e":[],"c":[2,3],"l":[]})");
    EXPECT_GT(overflow.calls, 0u);  // the spill path really ran
}

struct NamedGraph {
    std::string name;
    Graph graph;
};

// Gives 51 graphs: the default, six classic ones at three feedback values, and 32 DX7 ones.
// Feedback is part of the name because test names must be unique.
std::vector<NamedGraph> every_named_graph() {
    std::vector<NamedGraph> all{{"Default", default_graph()}};
    for (int n = 1; n <= 6; ++n) {
        for (int fb : {0, 37, 100}) all.push_back({"Classic" + std::to_string(n) + "Fb" + std::to_string(fb),
                                                   classic_graph(n, fb)});
    }
    for (int n = 1; n <= 32; ++n) all.push_back({"Dx" + std::to_string(n), dx7_graph(n)});
    return all;
}

class NamedGraphText : public ::testing::TestWithParam<NamedGraph> {};

TEST_P(NamedGraphText, RoundTripsThroughCanonicalText) {
    const Graph& g = GetParam().graph;
    const std::string text = graph_string(g);
    const Graph back = parse_graph(text);
    EXPECT_EQ(back, g) << text;
    EXPECT_EQ(graph_string(back), text);
    // Goes around the text and applies the rules directly, so a built-in graph that was not
    // already normalised would show here.
    EXPECT_EQ(norm_graph(to_raw(g)), g);
    EXPECT_TRUE(valid_tag(g.tag));
}

INSTANTIATE_TEST_SUITE_P(Builtin, NamedGraphText, ::testing::ValuesIn(every_named_graph()),
                         [](const auto& info) { return info.param.name; });

// Random raw graphs: normalisation must always yield the invariants, and be a fixed point.
TEST(GraphText, RandomRawGraphsNormaliseToStableValidGraphs) {
    std::mt19937 rng(12345);
    // Both limits are inclusive. The ranges used below reach just past the valid ones, such as -1
    // to 7 for operators, so good and bad values mix in one graph.
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 1500; ++trial) {
        RawGraph raw;
        // About one graph in four gets no tag at all, and the others get numbers on both sides of
        // the valid range.
        if (any(0, 3) > 0) raw.tag.emplace(any(0, 1) ? "d" + std::to_string(any(-2, 40)) : "c" + std::to_string(any(-1, 8)));
        for (int i = any(0, 25); i > 0; --i) raw.edges.emplace_back(any(-1, 7), any(-1, 7));
        for (int i = any(0, 8); i > 0; --i) raw.carriers.push_back(any(-1, 7));
        // Up to seven loops are offered for four places, so the limit is met as well as the
        // filters.
        for (int i = any(0, 7); i > 0; --i) {
            RawLoop loop;
            for (int k = any(0, 7); k > 0; --k) loop.ops.push_back(any(0, 7));
            loop.depth = any(-50, 150);
            raw.loops.push_back(std::move(loop));
        }
        const Graph g = norm_graph(raw);

        ASSERT_TRUE(valid_tag(g.tag));
        ASSERT_TRUE(std::is_sorted(g.edges.begin(), g.edges.end()));
        ASSERT_TRUE(std::is_sorted(g.carriers.begin(), g.carriers.end()));
        for (std::size_t i = 1; i < g.carriers.size(); ++i) {
            ASSERT_NE(g.carriers[i - 1], g.carriers[i]);
        }
        for (std::size_t i = 0; i < g.edges.size(); ++i) {
            const Edge& e = g.edges[i];
            ASSERT_TRUE(e.from >= 1 && e.from <= 6 && e.to >= 1 && e.to <= 6 && e.from != e.to);
            if (i > 0) {
                ASSERT_NE(g.edges[i - 1], e);
            }
            // If the target of an edge could reach its source, the two would form a cycle. Asking
            // this for each edge proves the whole graph free of cycles. The check above that the
            // ends differ comes first, because an operator always reaches itself.
            ASSERT_FALSE(g.reaches(e.to, e.from)) << "cycle through " << int(e.from) << "->" << int(e.to);
        }
        ASSERT_LE(g.loops.size(), 4u);
        for (const Loop& loop : g.loops) {
            ASSERT_FALSE(loop.ops.empty());
            ASSERT_TRUE(loop.depth >= 0 && loop.depth <= 100);
            for (std::size_t k = 0; k + 1 < loop.ops.size(); ++k) {
                // Neighbours in a loop must be joined by an edge in that direction. Nothing is
                // asked of the step from the last operator back to the first, since that is the
                // feedback itself.
                ASSERT_TRUE(g.edges.contains(Edge{loop.ops[k], loop.ops[k + 1]}));
            }
        }
        // A second normalisation must change nothing, and the next line asks the same of a trip
        // through text.
        ASSERT_EQ(norm_graph(to_raw(g)), g);
        ASSERT_EQ(parse_graph(graph_string(g)), g);
    }
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

// The engine reads routing text when it changes, possibly on the audio thread:
// none of the reading paths may fall back to the general heap resource.
TEST(GraphText, ReadingAndNamedGraphsNeverUseTheDefaultResource) {
    CountingResource counting;
    // The default resource is global to the process, so the old one has to be put back before
    // counting goes out of scope. No assert stands between the two calls, because a failing one
    // would return early and leave a dangling pointer for later tests.
    std::pmr::memory_resource* previous = std::pmr::set_default_resource(&counting);
    Graph sink;
    sink = parse_graph(R"({"a":"d+12","e":[[6,5],[5,4],[2,1]],"c":[1,4],"l":[{"o":[6,5,4],"d":30}]})");
    sink = parse_graph("not a graph");
    // Seven hundred blanks exceed the cap, so the refusal path is covered along with the text that
    // is not JSON.
    sink = parse_graph(std::string(700, ' '));
    sink = default_graph();
    for (int n = 0; n <= 40; ++n) sink = dx7_graph(n);
    // The last pass asks for graph 7 with feedback 140, which clamps to graph 6 with 100. That is
    // the depth the final check expects from the compiled record.
    for (int n = 0; n <= 7; ++n) sink = classic_graph(n, n * 20);
    const CompiledGraph compiled = compile_graph(sink);
    // Restored before the checks, so whatever gtest allocates while reporting is not counted.
    std::pmr::set_default_resource(previous);
    EXPECT_EQ(counting.calls, 0u);
    EXPECT_EQ(compiled.loop_depth[0], 100);  // the last classic graph really was built
}

}  // namespace
}  // namespace tessaphon
