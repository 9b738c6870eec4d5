// The engine's allocation-free routing text: same text as graph_string, same result as sync_graph.
#include <gtest/gtest.h>

#include <array>

#include "engine/graph_text.h"
#include "graph/graph.h"
#include "state/graph_sync.h"

namespace tessaphon {
namespace {

std::string fixed_text(const Graph& g) {
    std::array<char, 1024> buf;
    return std::string(buf.data(), write_graph_text(g, buf));
}

TEST(GraphText, MatchesTheCanonicalTextOfEveryNamedRouting) {
    for (int n = 1; n <= 6; ++n)
        for (int fb : {0, 37, 100}) EXPECT_EQ(fixed_text(classic_graph(n, fb)), graph_string(classic_graph(n, fb)));
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(fixed_text(dx7_graph(n)), graph_string(dx7_graph(n)));
    Graph empty = parse_graph("{}");
    empty.edges.clear();
    empty.carriers.clear();
    empty.loops.clear();
    EXPECT_EQ(fixed_text(empty), graph_string(empty));
}

TEST(GraphText, TooSmallABufferWritesNothing) {
    std::array<char, 10> small;
    EXPECT_EQ(write_graph_text(dx7_graph(1), small), 0u);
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
    P a = P::init();
    a.set_num(Key::algo, c.algo);
    a.set_num(Key::fb, c.fb);
    a.set_str(Key::algoGraph, c.graph);
    P b = a;
    sync_graph(a, c.key);
    sync_graph_in_place(b, c.key);
    EXPECT_EQ(a.str_(Key::algoGraph), b.str_(Key::algoGraph));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncInPlace,
    ::testing::Values(SyncCase{"AlgoBuildsClassic", Key::algo, 4, 55, "{}"},
                      SyncCase{"FbSetsFirstLoop", Key::fb, 1, 62.5, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":5},{"o":[1],"d":9}]})"},
                      SyncCase{"FbWithoutLoopsKeepsGraph", Key::fb, 1, 80, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})"},
                      SyncCase{"FbClamped", Key::fb, 1, 250, R"({"a":"c1","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":5}]})"},
                      SyncCase{"GarbageText", Key::fb, 1, 10, "nonsense"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GraphText, CompilesTheStackInModulatorFirstOrder) {
    const CompiledGraph c = compile_graph_text(graph_string(classic_graph(1, 0)));
    EXPECT_TRUE(c.is_carrier[1]);
    EXPECT_FALSE(c.is_carrier[2]);
}

}  // namespace
}  // namespace tessaphon
