// The engine's routing text: the fixed-buffer writer gives graph_string's text, and the
// engine's fb/algo edits store what sync_graph stores.
#include <gtest/gtest.h>

#include <array>

#include "engine/engine_rig.h"
#include "graph/graph.h"
#include "state/graph_sync.h"

namespace tessaphon {
namespace {

using test::EngineRig;

// The buffer is left uninitialised: graph_string_into returns the number of characters it wrote,
// and the string takes just that many, so the text needs no terminator.
std::string fixed_text(const Graph& g) {
    std::array<char, kGraphStringCapacity> buf;
    return std::string(buf.data(), graph_string_into(g, buf));
}

TEST(GraphText, MatchesTheCanonicalTextOfEveryNamedRouting) {
    for (int n = 1; n <= 6; ++n)
        for (int fb : {0, 37, 100}) EXPECT_EQ(fixed_text(classic_graph(n, fb)), graph_string(classic_graph(n, fb)));
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(fixed_text(dx7_graph(n)), graph_string(dx7_graph(n)));
    Graph empty = parse_graph("{}");
    // Clearing the three lists by hand makes the empty case independent of whatever parse_graph
    // fills in for "{}".
    empty.edges.clear();
    empty.carriers.clear();
    empty.loops.clear();
    EXPECT_EQ(fixed_text(empty), graph_string(empty));
}

TEST(GraphText, TooSmallABufferWritesNothing) {
    std::array<char, 10> small;
    EXPECT_EQ(graph_string_into(dx7_graph(1), small), 0u);
}

struct SyncCase {
    const char* name;
    Key key;
    double algo, fb;
    const char* graph;  // starting algoGraph
};

class SyncInPlace : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncInPlace, AgreesWithThePatchModule) {
    const SyncCase& c = GetParam();
    EngineRig rig;
    // A reference to the engine's live parameters, so the edit made during render shows up in b.
    // The copy a has to be taken before the command is sent.
    P& b = rig.engine->params;
    b.set_num(Key::algo, c.algo);
    b.set_num(Key::fb, c.fb);
    b.set_str(Key::algoGraph, c.graph);
    P a = b;
    sync_graph(a, c.key);
    // b already holds this value, so the path of the edit is what is under test.
    rig.send(Cmd::set_num(c.key, b.num(c.key)));  // the engine's own path for the edit
    rig.render(128);
    EXPECT_EQ(a.str_(Key::algoGraph), b.str_(Key::algoGraph));
}

// No expected text is written out; the two paths just have to agree, on unparsable text too.
// FbSetsFirstLoop has two loops with different d values, 5 and 9, so a path that changed the other
// loop would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncInPlace,
    ::testing::Values(SyncCase{"AlgoBuildsClassic", Key::algo, 4, 55, "{}"},
                      SyncCase{"FbSetsFirstLoop", Key::fb, 1, 62.5, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":5},{"o":[1],"d":9}]})"},
                      SyncCase{"FbWithoutLoopsKeepsGraph", Key::fb, 1, 80, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})"},
                      SyncCase{"FbClamped", Key::fb, 1, 250, R"({"a":"c1","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":5}]})"},
                      SyncCase{"GarbageText", Key::fb, 1, 10, "nonsense"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphText, CompilesTheStackInModulatorFirstOrder) {
    EngineRig rig;
    rig.send(Cmd::set_str(Key::algoGraph, graph_string(classic_graph(6, 0))));  // ORGAN: all carriers
    rig.render(128);
    // Checked first so that the false result for operator 2 below proves the cache was rebuilt,
    // not that it was never filled.
    ASSERT_TRUE(rig.engine->graph_cache.is_carrier[2]);
    rig.send(Cmd::set_str(Key::algoGraph, graph_string(classic_graph(1, 0))));
    rig.render(128);
    const CompiledGraph& c = rig.engine->graph_cache;
    EXPECT_TRUE(c.is_carrier[1]);
    EXPECT_FALSE(c.is_carrier[2]);
}

}  // namespace
}  // namespace tessaphon
