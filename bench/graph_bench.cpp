// Cost of turning routing text into what a voice walks: the engine does this whenever the text changes.
#include <benchmark/benchmark.h>

#include <string>

#include "graph/graph.h"

namespace tessaphon {
namespace {

const std::string kDx18 = graph_string(dx7_graph(18));
const std::string kBusy = R"({"a":"u","e":[[2,1],[3,1],[3,2],[4,2],[5,3],[5,4],[6,4],[6,5]],"c":[1,2],)"
                          R"("l":[{"o":[6,5,3],"d":40},{"o":[5,4,2],"d":20},{"o":[4],"d":10},{"o":[2,1],"d":5}]})";

void BM_ParseGraph(benchmark::State& state, const std::string* text) {
    for (auto _ : state) benchmark::DoNotOptimize(parse_graph(*text));
}
BENCHMARK_CAPTURE(BM_ParseGraph, dx18, &kDx18);
BENCHMARK_CAPTURE(BM_ParseGraph, busy_user_graph, &kBusy);

void BM_CompileGraph(benchmark::State& state) {
    const Graph g = parse_graph(kBusy);
    for (auto _ : state) benchmark::DoNotOptimize(compile_graph(g));
}
BENCHMARK(BM_CompileGraph);

void BM_GraphString(benchmark::State& state) {
    const Graph g = parse_graph(kBusy);
    for (auto _ : state) benchmark::DoNotOptimize(graph_string(g));
}
BENCHMARK(BM_GraphString);

}  // namespace
}  // namespace tessaphon
