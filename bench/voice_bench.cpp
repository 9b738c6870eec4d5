// Voice render cost per unison copy and sample: six operators, two stacks, a feedback loop.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "dsp/voice/voice.h"

namespace tessaphon {
namespace {

// Times a pool of voices rendering in 128-frame blocks. The routing is built directly in compiled
// form, with no text to parse, and each voice gets it together with its tuning, envelopes and
// filter before timing starts. The timed loop then renders the whole pool into one shared stereo
// buffer, passing a start time that moves on by one block per iteration.
constexpr double kSr = 48000.0;
constexpr std::size_t kBlock = 128;

// 2 -> 1 and 6 -> 5 -> 4 -> 3, carriers 1 and 3, operator 6 feeding itself.
CompiledGraph six_op_graph() {
    CompiledGraph g;
    // A source comes before whatever it modulates: 2 ahead of 1, and 6, 5, 4 ahead of 3.
    g.eval_order = {2, 6, 5, 4, 1, 3};
    for (int e = 1; e <= 6; ++e) g.is_active[e] = true;
    g.is_carrier[1] = g.is_carrier[3] = true;
    for (int e : {2, 4, 5, 6}) g.is_modulator[e] = true;
    auto edge = [&g](int src, int dst) { g.mod_src[dst][g.mod_count[dst]++] = static_cast<std::uint8_t>(src); };
    edge(2, 1);
    edge(6, 5);
    edge(5, 4);
    edge(4, 3);
    g.loop_head[0] = g.loop_tail[0] = 6;
    g.loop_depth[0] = 60;
    g.loop_count = 1;
    return g;
}

void init_voice(Voice& v, int i, unsigned copies) {
    VoiceConfig c;
    c.sr = kSr;
    // Voices differ in pitch: voice 0 plays at 110 Hz, voice 15 at 324.5 Hz.
    c.freq = c.glide_from = 110.0 * (1.0 + 0.13 * i);
    c.graph = six_op_graph();
    c.ratio = {1, 2, 1, 3, 0.5, 7};
    c.level = {90, 60, 80, 55, 45, 40};
    // Depth 60 as a fraction times 3.2, so 1.92, the scaling the engine benchmark also applies to
    // its loops.
    c.loop_depth[0] = 0.6 * 3.2;
    c.unison = static_cast<std::uint8_t>(copies);
    c.det = 14;
    c.width = 0.6;
    c.sub = 0.2;
    v.init(c);
    // Envelopes as a note start leaves them: amplitude and index decaying.
    v.amp.set_value_at(0.0001, 0.0);
    v.amp.linear_ramp_to(0.32, 0.005);
    v.amp.set_target_at(0.2, 0.005, 30.0);
    v.index_env.set_value_at(0.0, 0.0);
    v.index_env.linear_ramp_to(4.0, 0.005);
    v.index_env.set_target_at(0.0, 0.005, 40.0);
    v.am_depth.set_value_at(0.0, 0.0);
    v.configure_filter(kFltLp24, true, 4000.0, 3.0, 0.0, 1200.0, 0.01, 0.5, 30.0, 0.0);
}

void BM_VoiceRender(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const unsigned copies = static_cast<unsigned>(state.range(1));
    std::vector<Voice> pool;
    pool.reserve(voices);
    for (int i = 0; i < voices; ++i) {
        pool.emplace_back(kSr);
        init_voice(pool.back(), i, copies);
    }
    std::array<float, kBlock> left{}, right{};
    std::array<float, kBlock> lfo{}, pitch{}, mod{};
    for (std::size_t i = 0; i < kBlock; ++i) {
        lfo[i] = static_cast<float>(i) / kBlock;
        pitch[i] = 3.0f * lfo[i];
    }
    double t0 = 0.0;
    for (auto _ : state) {
        // Cleared every iteration so no earlier block is left in the output; the clearing counts
        // towards the measured time.
        left.fill(0.0f);
        right.fill(0.0f);
        for (Voice& v : pool) v.render(left, right, lfo, lfo, pitch, mod, mod, t0);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        t0 += kBlock / kSr;
    }
    // Makes runs of different sizes comparable: 16 voices of 7 copies give 14336 copy-samples per
    // block.
    const double copy_samples = static_cast<double>(voices) * copies * kBlock;
    // Inverted rate: CPU time per unison-copy-sample, printed with its unit (e.g. "32.5ns").
    state.counters["per_copy_sample"] = benchmark::Counter(
        copy_samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_VoiceRender)->ArgNames({"voices", "copies"})->ArgsProduct({{1, 6, 8, 12, 16}, {1, 7}});

}  // namespace
}  // namespace tessaphon
