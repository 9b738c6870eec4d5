// Whole-engine cost: one second of audio through voices and the master chain, rendered in device-sized calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"

namespace tessaphon {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kCall = 128;

// Starts `count` sustaining voices of `copies` unison copies each, bypassing the
// voice limit so the load is exactly what the benchmark names.
void start_chord(Engine& e, int count, int copies) {
    for (int i = 0; i < count; ++i) {
        const double note = 36.0 + 3.0 * i;
        VoiceConfig c;
        c.sr = kRate;
        c.freq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        c.glide_from = c.freq;
        c.start = e.now();
        c.det = 14.0;
        c.width = 0.6;
        c.sub = 0.2;
        c.graph = e.graph_cache;
        c.unison = static_cast<std::uint8_t>(copies);
        for (int k = 1; k <= 6; ++k) {
            c.level[static_cast<std::size_t>(k - 1)] = e.op_level(k);
            c.ratio[static_cast<std::size_t>(k - 1)] = k;
        }
        for (std::size_t l = 0; l < 4; ++l) c.loop_depth[l] = e.graph_cache.loop_depth[l] / 100.0 * 3.2;
        const std::uint8_t slot = e.take_free_slot();
        e.pool[slot].init(c);
        e.pool[slot].amp.set_value_at(0.05, c.start);
        e.push_voice(slot, 0.32f);
        e.configure_voice_filter(e.voice_count() - 1, true);
    }
}

void BM_EngineSecond(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int copies = static_cast<int>(state.range(1));
    CmdQueue queue;
    Engine engine(kRate, queue);
    // Every operator sounding in a six-operator routing with a feedback loop.
    queue.push(Cmd::set_str(Key::algoGraph,
                            R"({"a":"u","e":[[2,1],[3,2],[4,1],[5,4],[6,5]],"c":[1],"l":[{"o":[6],"d":40}]})"));
    for (int k = 0; k < 6; ++k) queue.push(Cmd::set_num(static_cast<Key>(static_cast<int>(Key::lvl1) + k), 70));
    std::vector<float> out(2 * kCall);
    engine.process(out, {});
    start_chord(engine, voices, copies);
    const std::size_t calls = static_cast<std::size_t>(kRate) / kCall;
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i) engine.process(out, {});
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = static_cast<double>(engine.voice_count());
    queue.collect();
    // Seconds of audio per second of work.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(calls * kCall) / kRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_EngineSecond)->ArgNames({"voices", "copies"})->Args({0, 1})->Args({1, 1})->Args({16, 1})->Args({16, 7})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaphon
