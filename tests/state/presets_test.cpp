/*
 * Tests the preset table, the story texts, loading onto a patch, and the agreement between the
 * stored routing text and the algo and fb keys. Loading tests start from a fresh or an edited
 * patch, call apply_preset and read the keys back. A list that brings a graph sets fb from it,
 * while a list without one has its graph built from algo and fb. The SyncGraph cases cover single
 * edits: the value goes into the patch first, then sync_graph is told which key changed.
 */
#include "state/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "graph/graph.h"
#include "state/graph_sync.h"
#include "state/sanitize.h"
#include "state/seq_pattern.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;
using test::S;

// Compared byte for byte with the stored text, so member order and the lack of spaces count. In a
// loop, o lists its operators and d holds its depth.
const std::string kDefaultGraphText = R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]})";

// Failing with EXPECT keeps the test running, and value_or(0) avoids reading an empty optional: an
// unknown name is reported and then stands for the first preset.
const Preset& preset(std::string_view name) {
    const auto i = find_preset(name);
    EXPECT_TRUE(i.has_value()) << name;
    return PRESETS[i.value_or(0)];
}

RawParams raw_entries(const Preset& p) {
    RawParams out;
    for (const PresetEntry& e : p.entries) out.emplace_back(S(key_name(e.key)), e.value());
    return out;
}

// Every entry is a value the catalogue accepts as it stands, so the sanitiser (which a
// code or library copy of a preset passes) leaves the list unchanged.
TEST(PresetTable, EveryEntryIsAcceptedUnchanged) {
    std::set<std::string_view> names;
    for (const Preset& p : PRESETS) {
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate name " << p.name;
        EXPECT_FALSE(p.group.empty());
        std::set<Key> keys;
        for (const PresetEntry& e : p.entries) {
            EXPECT_TRUE(keys.insert(e.key).second) << p.name << " lists " << key_name(e.key) << " twice";
            // No preset carries a routing of its own, so apply_preset derives the graph from algo
            // and fb.
            EXPECT_NE(e.key, Key::algoGraph) << p.name;
        }
        const PatchParams checked = sanitize_patch(raw_entries(p));
        EXPECT_EQ(checked.size(), p.entries.size()) << p.name;
        for (const auto& [k, v] : checked) {
            // Looked up by key because the checked list is in catalogue order, which need not be
            // the order of the entries.
            const auto it = std::find_if(p.entries.begin(), p.entries.end(), [&](const PresetEntry& e) { return e.key == k; });
            ASSERT_NE(it, p.entries.end());
            EXPECT_EQ(v, it->value()) << p.name << " " << key_name(k);
        }
    }
}

// The menu shows groups in runs: a group never reappears after another one started.
TEST(PresetTable, GroupsAreContiguousInMenuOrder) {
    const std::vector<std::string_view> expect{"Learn", "FM sounds", "AM sounds", "FM + AM", "Percussion",
                                               "New FM", "Hoover and Rave", "Deep and Doom"};
    // Neighbours with the same group collapse into one, so Learn, Learn, FM sounds gives two
    // names, but Learn, FM sounds, Learn gives three and fails the comparison.
    std::vector<std::string_view> seen;
    for (const Preset& p : PRESETS)
        if (seen.empty() || seen.back() != p.group) seen.push_back(p.group);
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(PRESETS[0].name, "Init Patch");
    EXPECT_TRUE(PRESETS[0].entries.empty());
    EXPECT_EQ(PRESETS[32].name, "Dark Choir");
}

TEST(PresetStory, EveryPresetHasOneAndNothingElseDoes) {
    for (const Preset& p : PRESETS) {
        const auto story = preset_story(p.name);
        ASSERT_TRUE(story.has_value()) << p.name;
        EXPECT_GT(story->size(), 100u) << p.name;
        EXPECT_EQ(story->back(), '.') << p.name;
    }
    EXPECT_EQ(preset_story("Snare"),
              "A snare is tone plus noise. The short pitch drop gives the shell knock, and 85 percent feedback "
              "pushes operator 4 into chaos, which is the wire rattle. The highpass at 1.8 kHz throws away the "
              "boom so only the crack is left.");
    EXPECT_FALSE(preset_story("snare").has_value());
    EXPECT_FALSE(preset_story("Custom patch").has_value());
    EXPECT_FALSE(preset_story("Snare ").has_value());
    EXPECT_FALSE(preset_story("").has_value());
}

// Moves keys of both kinds away from their defaults: arpBpm, arpDiv, bounceBars and lfo2Sync
// survive a load, while lvl2, mode, volume, micLevel and algoGraph do not. A test starting here
// can therefore tell a kept value from a reset one.
P edited_patch() {
    P p = P::init();
    p.set_num(Key::lvl2, 90);
    p.set_str(Key::mode, "am");
    p.set_num(Key::volume, 40);
    p.set_num(Key::micLevel, 10);
    p.set_num(Key::arpBpm, 140);
    p.set_str(Key::arpDiv, "1/8T");
    p.set_num(Key::bounceBars, 4);
    p.set_str(Key::lfo2Sync, "1/2");
    p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})");
    return p;
}

TEST(ApplyPreset, InitPatchGivesDefaultsExceptKeptKeys) {
    P p = edited_patch();
    apply_preset(p, preset("Init Patch"));
    // The expected patch is the defaults plus the four kept keys, and whole patches are compared,
    // so a fifth edited key that survived the load would fail.
    P expect = P::init();
    expect.set_num(Key::arpBpm, 140);
    expect.set_str(Key::arpDiv, "1/8T");
    expect.set_num(Key::bounceBars, 4);
    expect.set_str(Key::lfo2Sync, "1/2");
    EXPECT_TRUE(p == expect);
    EXPECT_EQ(p.str_(Key::algoGraph), kDefaultGraphText);
}

TEST(ApplyPreset, BoldBrassKeepsTempoAndResetsVolume) {
    P p = edited_patch();
    apply_preset(p, preset("Bold Brass"));
    EXPECT_EQ(p.num(Key::arpBpm), 140);
    EXPECT_EQ(p.num(Key::volume), 75);
    EXPECT_EQ(p.num(Key::micLevel), 80);
    EXPECT_EQ(p.num(Key::fmEnvAtk), 0.18);
    EXPECT_EQ(p.num(Key::lvl2), 30);
    EXPECT_EQ(p.str_(Key::mode), "fm");
    EXPECT_EQ(p.size(), kKeyCount);
}

TEST(ApplyPreset, AcidLineBringsItsPatternAndLaterPresetsKeepIt) {
    P p = P::init();
    // A pattern unlike both the default and the acid line, so the check shows that Acid Line
    // replaces what was there. Cathedral Bell then leaves the pattern alone although it turns
    // vMode back to poly.
    SeqPattern mine{};
    mine[3] = SeqStep{true, true, false, 5, 2};
    p.set_str(Key::seqPat, seq_serialize(mine));
    apply_preset(p, preset("Acid Line"));
    EXPECT_EQ(p.str_(Key::seqPat), kAcidPattern);
    EXPECT_EQ(p.str_(Key::vMode), "legato");
    apply_preset(p, preset("Cathedral Bell"));
    EXPECT_EQ(p.str_(Key::seqPat), kAcidPattern);
    EXPECT_EQ(p.str_(Key::vMode), "poly");
}

TEST(ApplyPreset, DoomDroneFeedbackBecomesTheFanLoopDepth) {
    P p = P::init();
    apply_preset(p, preset("Doom Drone"));
    EXPECT_EQ(p.num(Key::volume), 70);
    EXPECT_EQ(p.num(Key::fb), 25);
    const Graph g = parse_graph(p.str_(Key::algoGraph));
    EXPECT_EQ(g, classic_graph(5, 25));
    ASSERT_EQ(g.loops.size(), 1u);
    EXPECT_EQ(g.loops[0].depth, 25);
    ASSERT_EQ(g.loops[0].ops.size(), 1u);
    EXPECT_EQ(g.loops[0].ops[0], 4);
}

// A loaded list with its own routing keeps it, and fb follows the graph, not the list.
TEST(ApplyPreset, LoadedGraphWinsOverAlgoAndFb) {
    // The list disagrees with itself on purpose: fb says 90 but the loop depth is 40, and fb ends
    // at 40. algo stays 3 although the graph is not built from it. What is stored is the canonical
    // text that graph_string gives.
    const S custom = R"({"a":"u","e":[[3,1],[2,1]],"c":[1],"l":[{"o":[2],"d":40}]})";
    P p = P::init();
    const std::vector<std::pair<Key, PVal>> list{{Key::algo, 3.0}, {Key::fb, 90.0}, {Key::algoGraph, custom}};
    apply_preset(p, list);
    const Graph g = parse_graph(custom);
    EXPECT_EQ(p.str_(Key::algoGraph), graph_string(g));
    EXPECT_EQ(p.num(Key::fb), 40);
    EXPECT_EQ(p.num(Key::algo), 3);
}

// An fb that already rounds to the loop depth is kept (a copied 40.5 stays 40.5); any
// other fb follows the graph.
TEST(ApplyPreset, FeedbackThatAgreesWithTheGraphIsKept) {
    const S depth41 = R"({"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":41}]})";
    const auto load = [&](double fb, const S& graph) {
        P p = P::init();
        apply_preset(p, std::vector<std::pair<Key, PVal>>{{Key::fb, fb}, {Key::algoGraph, graph}});
        return p.num(Key::fb);
    };
    // 40.5 and 41.4 both round to 41, the loop depth, and stay as given; 40.4 rounds to 40,
    // disagrees, and becomes 41.
    EXPECT_EQ(load(40.5, depth41), 40.5);
    EXPECT_EQ(load(41.4, depth41), 41.4);
    EXPECT_EQ(load(40.4, depth41), 41);
    EXPECT_EQ(load(0.3, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})"), 0) << "no loop: fb is 0";
}

TEST(ApplyPreset, ListWithoutGraphRebuildsFromAlgoAndFb) {
    P p = edited_patch();
    const std::vector<std::pair<Key, PVal>> list{{Key::algo, 3.0}, {Key::fb, 25.0}};
    apply_preset(p, list);
    EXPECT_EQ(p.str_(Key::algoGraph), graph_string(classic_graph(3, 25)));
}

struct SyncCase {
    std::string name;
    std::function<void(P&)> edit;
    Key key;
    std::string expect_graph;  // canonical text after sync_graph
};

class SyncGraph : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncGraph, StoresTheAgreeingGraph) {
    const SyncCase& c = GetParam();
    P p = P::init();
    c.edit(p);
    sync_graph(p, c.key);
    EXPECT_EQ(p.str_(Key::algoGraph), c.expect_graph);
}

Graph with_first_depth(Graph g, int depth) {
    g.loops[0].depth = depth;
    return g;
}

const S kTwoLoops = R"({"a":"u","e":[[2,1],[3,1]],"c":[1],"l":[{"o":[2],"d":10},{"o":[3],"d":20}]})";

// With fb as the key, only the first loop's depth moves: 62.5 rounds to 63, 150 stops at 100, and
// a missing fb turns depth 70 into 0. In kTwoLoops, 55 replaces 10 and the second loop keeps 20.
// Without a loop the text is still parsed and rewritten. With algo as the key, the routing is
// replaced by the classic graph, its loop depth taken from fb. An unrelated key leaves even
// unparsable text untouched.
INSTANTIATE_TEST_SUITE_P(
    Keys, SyncGraph,
    ::testing::Values(
        SyncCase{"FbSetsFirstLoopDepth", [](P& p) { p.set_num(Key::fb, 62.5); }, Key::fb,
                 graph_string(with_first_depth(default_graph(), 63))},
        SyncCase{"FbClampsTo100", [](P& p) { p.set_num(Key::fb, 150); }, Key::fb,
                 graph_string(with_first_depth(default_graph(), 100))},
        SyncCase{"FbNegativeClampsToZero", [](P& p) { p.set_num(Key::fb, -5); }, Key::fb, graph_string(default_graph())},
        SyncCase{"FbAbsentIsZero", [](P& p) { p.erase(Key::fb); p.set_str(Key::algoGraph, graph_string(classic_graph(1, 70))); },
                 Key::fb, graph_string(default_graph())},
        SyncCase{"FbTouchesOnlyTheFirstLoop", [](P& p) { p.set_num(Key::fb, 55); p.set_str(Key::algoGraph, kTwoLoops); },
                 Key::fb, graph_string(with_first_depth(parse_graph(kTwoLoops), 55))},
        SyncCase{"FbWithoutLoopMakesTextCanonical",
                 [](P& p) { p.set_num(Key::fb, 55); p.set_str(Key::algoGraph, R"( {"c":[1],"e":[[2,1]],"a":"u"} )"); },
                 Key::fb, graph_string(parse_graph(R"({"a":"u","e":[[2,1]],"c":[1]})"))},
        SyncCase{"AlgoRebuildsClassic", [](P& p) { p.set_num(Key::algo, 4); p.set_num(Key::fb, 30); p.set_str(Key::algoGraph, kTwoLoops); },
                 Key::algo, graph_string(classic_graph(4, 30))},
        SyncCase{"AlgoTruncatesTowardZero", [](P& p) { p.set_num(Key::algo, 7.9); }, Key::algo,
                 graph_string(classic_graph(6, 0))},
        SyncCase{"AlgoFbRoundsHalfUp", [](P& p) { p.set_num(Key::algo, 2); p.set_num(Key::fb, 12.5); }, Key::algo,
                 graph_string(classic_graph(2, 13))},
        SyncCase{"OtherKeyChangesNothing", [](P& p) { p.set_num(Key::algo, 4); p.set_str(Key::algoGraph, "junk"); },
                 Key::lvl2, "junk"}),
    [](const auto& info) { return info.param.name; });

struct AlgoCase {
    std::string name;
    double algo;
    int expect;
};

class AlgoIndex : public ::testing::TestWithParam<AlgoCase> {};

TEST_P(AlgoIndex, RoundsAndClamps) {
    P p = P::init();
    p.set_num(Key::algo, GetParam().algo);
    EXPECT_EQ(algo_index(p), GetParam().expect);
}

// The index counts from zero: 1 gives 0 and 6 gives 5. 2.5 rounds up to 3 and gives 2, values
// outside 1 to 6 go to the nearer end, and NaN falls back to 0.
INSTANTIATE_TEST_SUITE_P(Values, AlgoIndex,
                         ::testing::Values(AlgoCase{"Zero", 0, 0}, AlgoCase{"One", 1, 0}, AlgoCase{"Six", 6, 5},
                                           AlgoCase{"Nine", 9, 5}, AlgoCase{"HalfRoundsUp", 2.5, 2},
                                           AlgoCase{"NegativeClampsToFirst", -3, 0},
                                           AlgoCase{"NaN", std::nan(""), 0}),
                         [](const auto& info) { return info.param.name; });

TEST(AlgoIndexString, StringValueReadsAsZero) {
    P p = P::init();
    // Text is not converted here: the number 3 would give index 2, but the string gives 0.
    p.set_str(Key::algo, "3");
    EXPECT_EQ(algo_index(p), 0);
}

}  // namespace
}  // namespace tessaphon
