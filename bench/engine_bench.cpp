// Whole-engine cost: audio through voices and the master chain, rendered in device-sized calls.
// BM_EngineSecond reports throughput; BM_EngineCallbacks plays 10 s like a sound card and reports
// the mean CPU share of real time and the worst single callback as a share of its budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "callback_timer.h"
#include "engine/engine.h"

namespace tessaphon {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kCall = 128;

// Every operator sounding in a six-operator routing with a feedback loop, `copies` unison copies
// and a `verb_s` second reverb, all set through the patch as a player would.
void set_patch(CmdQueue& queue, int copies, double verb_s) {
    queue.push(Cmd::set_str(Key::algoGraph,
                            R"({"a":"u","e":[[2,1],[3,2],[4,1],[5,4],[6,5]],"c":[1],"l":[{"o":[6],"d":40}]})"));
    for (int k = 0; k < 6; ++k) queue.push(Cmd::set_num(static_cast<Key>(static_cast<int>(Key::lvl1) + k), 70));
    for (int k = 0; k < 6; ++k) queue.push(Cmd::set_num(static_cast<Key>(static_cast<int>(Key::ratio1) + k), k + 1));
    queue.push(Cmd::set_num(Key::uni, copies));
    queue.push(Cmd::set_num(Key::det, 14));
    queue.push(Cmd::set_num(Key::width, 60));
    queue.push(Cmd::set_num(Key::sub, 20));
    queue.push(Cmd::set_num(Key::verbSize, verb_s));
}

// Starts `count` sustaining voices, bypassing the voice limit so the load is exactly what the
// benchmark names.
void start_chord(Engine& e, int count) {
    for (int i = 0; i < count; ++i) {
        const double note = 36.0 + 3.0 * i;
        VoiceConfig c;
        c.sr = kRate;
        c.freq = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
        c.glide_from = c.freq;
        c.start = e.now();
        c.det = e.params.num(Key::det);
        c.width = e.params.num(Key::width) / 100.0;
        c.sub = e.params.num(Key::sub) / 100.0;
        c.graph = e.graph_cache;
        c.unison = static_cast<std::uint8_t>(std::lround(e.params.num(Key::uni)));
        for (int k = 1; k <= 6; ++k) {
            c.level[static_cast<std::size_t>(k - 1)] = e.op_level(k);
            c.ratio[static_cast<std::size_t>(k - 1)] = e.params.num(static_cast<Key>(static_cast<int>(Key::ratio1) + k - 1));
        }
        for (std::size_t l = 0; l < 4; ++l) c.loop_depth[l] = e.graph_cache.loop_depth[l] / 100.0 * 3.2;
        const std::uint8_t slot = e.take_free_slot();
        e.pool[slot].init(c);
        e.pool[slot].amp.set_value_at(0.05, c.start);
        e.push_voice(slot, 0.32f);
        e.configure_voice_filter(e.voice_count() - 1, true);
    }
}

// An engine with the patch applied and the reverb rebuilt (a second of audio), then the chord.
struct Rig {
    CmdQueue queue;
    Engine engine{kRate, queue};
    std::vector<float> out = std::vector<float>(2 * kCall);

    Rig(int voices, int copies, double verb_s) {
        set_patch(queue, copies, verb_s);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kRate) / kCall; ++i) engine.process(out, {});
        start_chord(engine, voices);
    }
};

void BM_EngineSecond(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 2.2);
    const std::size_t calls = static_cast<std::size_t>(kRate) / kCall;
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i) rig.engine.process(rig.out, {});
        benchmark::DoNotOptimize(rig.out.data());
    }
    state.counters["voices"] = static_cast<double>(rig.engine.voice_count());
    rig.queue.collect();
    // Seconds of audio per second of work.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(calls * kCall) / kRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_EngineSecond)->ArgNames({"voices", "copies"})->Args({0, 1})->Args({1, 1})->Args({16, 1})->Args({16, 7})
    ->Unit(benchmark::kMillisecond);

// 10 s in 128-frame callbacks, each timed in thread CPU time: cpu_pct is the mean share of real
// time, worst_pct the slowest callback as a share of its 2.67 ms budget.
void BM_EngineCallbacks(benchmark::State& state) {
    const double verb_s = static_cast<double>(state.range(2)) / 10.0;
    Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), verb_s);
    const std::size_t calls = static_cast<std::size_t>(10.0 * kRate) / kCall;
    bench::CallbackStats stats{static_cast<double>(kCall) / kRate};
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i) {
            const double t0 = bench::thread_seconds();
            rig.engine.process(rig.out, {});
            stats.add(bench::thread_seconds() - t0);
        }
        benchmark::DoNotOptimize(rig.out.data());
    }
    rig.queue.collect();
    state.counters["voices"] = static_cast<double>(rig.engine.voice_count());
    state.counters["cpu_pct"] = stats.cpu_pct();
    state.counters["worst_pct"] = stats.worst_pct();
}

BENCHMARK(BM_EngineCallbacks)->ArgNames({"voices", "copies", "verb_ds"})
    ->Args({0, 1, 22})->Args({0, 1, 120})->Args({6, 7, 120})->Args({12, 7, 120})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The machine's noise floor for the worst-callback figures: 10 s of callbacks that each do the same
// fixed arithmetic (about 1 % of the budget, no memory traffic). Its worst_pct is what time slices
// lost to the rest of the machine (interrupts, a busy host) add to any single callback.
void BM_CallbackNoiseFloor(benchmark::State& state) {
    const std::size_t calls = static_cast<std::size_t>(10.0 * kRate) / kCall;
    bench::CallbackStats stats{static_cast<double>(kCall) / kRate};
    double x = 1.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < calls; ++i) {
            const double t0 = bench::thread_seconds();
            for (int k = 0; k < 15000; ++k) x = x * 1.0000001 + 1e-9;  // a serial chain: fixed time
            benchmark::DoNotOptimize(x);
            stats.add(bench::thread_seconds() - t0);
        }
    }
    state.counters["cpu_pct"] = stats.cpu_pct();
    state.counters["worst_pct"] = stats.worst_pct();
}

BENCHMARK(BM_CallbackNoiseFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessaphon
