// Reverb cost per stereo sample at 2.2 s and 12 s IRs (48 kHz), run as the engine runs it (each
// 128-frame block convolved at once, then its freeze loop and mix), the worst 128-frame
// callback over 10 s, a whole rebuild (set_ir), and what a rebuild costs the audio thread when the
// builder thread does it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "callback_timer.h"
#include "dsp/reverb/reverb.h"

namespace {

using tessaphon::Reverb;

constexpr double kRate = 48000.0;
constexpr std::size_t kCall = 128;

// One 128-frame block through the reverb the way the engine's master chain does it.
void run_block(Reverb& rv, const double* left, const double* right, double& now) {
    constexpr double dt = 1.0 / kRate;
    float conv_l[kCall], conv_r[kCall];
    double wet_l[kCall], wet_r[kCall];
    rv.begin_block(now, now + static_cast<double>(kCall - 1) * dt);
    rv.convolve(left, right, conv_l, conv_r, kCall);
    rv.finish_block(now, dt, 0, kCall, conv_l, conv_r, wet_l, wet_r);
    benchmark::DoNotOptimize(wet_l);
    benchmark::DoNotOptimize(wet_r);
    now += static_cast<double>(kCall) * dt;
}

// 4096 samples of noise and their negation (the right channel), repeated.
struct Noise {
    std::vector<double> left = std::vector<double>(4096), right = std::vector<double>(4096);
    Noise() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> dist(-0.5, 0.5);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = dist(rng);
            right[i] = -left[i];
        }
    }
};

// Whole blocks, so each iteration carries its fair share of the once-per-1024 block transform.
void BM_ReverbProcess(benchmark::State& state) {
    const double size_s = static_cast<double>(state.range(0)) / 10.0;
    Reverb rv(kRate);
    rv.set_ir(size_s, 40);
    const Noise noise;
    double now = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1024; k += kCall) {
            run_block(rv, &noise.left[i], &noise.right[i], now);
            i = (i + kCall) & 4095;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1024);
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1024.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["partitions"] = static_cast<double>(rv.core().partitions());
}
BENCHMARK(BM_ReverbProcess)->Arg(22)->Arg(120)->ArgName("size_ds")->Unit(benchmark::kMicrosecond);

// 10 s in 128-frame callbacks, each timed in thread CPU time: the worst as a share of its 2.67 ms budget.
void BM_ReverbCallbacks(benchmark::State& state) {
    const double size_s = static_cast<double>(state.range(0)) / 10.0;
    Reverb rv(kRate);
    rv.set_ir(size_s, 40);
    const Noise noise;
    const std::size_t calls = static_cast<std::size_t>(10.0 * kRate) / kCall;
    tessaphon::bench::CallbackStats stats{static_cast<double>(kCall) / kRate};
    double now = 0.0;
    std::size_t i = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < calls; ++c) {
            const double t0 = tessaphon::bench::thread_seconds();
            run_block(rv, &noise.left[i], &noise.right[i], now);
            stats.add(tessaphon::bench::thread_seconds() - t0);
            i = (i + kCall) & 4095;
        }
    }
    state.counters["cpu_pct"] = stats.cpu_pct();
    state.counters["worst_pct"] = stats.worst_pct();
}
BENCHMARK(BM_ReverbCallbacks)->Arg(22)->Arg(120)->ArgName("size_ds")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReverbSetIr(benchmark::State& state) {
    Reverb rv(kRate);
    for (auto _ : state) rv.set_ir(12.0, 40);
    state.counters["partitions"] = static_cast<double>(rv.core().partitions());
}
BENCHMARK(BM_ReverbSetIr)->Unit(benchmark::kMillisecond);

// The audio thread's share of one size change: the request, and (once the builder is done) the
// install at a block boundary. "block_fraction" is that time over one 128-frame block at 48 kHz
// (2.67 ms); it must stay under 0.1 at any size (a whole rebuild, BM_ReverbSetIr, took several
// blocks when it ran on the audio thread). Blocks in between run as usual.
void BM_ReverbSizeChangeAudioThread(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const double size_s = static_cast<double>(state.range(0)) / 10.0;
    Reverb rv(kRate);
    rv.set_ir(2.0, 40);
    double now = 0.0;
    auto block = [&] {
        for (int k = 0; k < 128; ++k) {
            const double x = (k % 7) * 0.05;
            benchmark::DoNotOptimize(rv.process(now, x, -x));
            now += 1.0 / kRate;
        }
    };
    for (int k = 0; k < 64; ++k) block();  // warm the history
    double total = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        rv.request_ir(size_s, 40);
        double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        block();
        rv.wait_for_builder();
        t0 = Clock::now();
        rv.take_built_ir();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        block();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["partitions"] = static_cast<double>(rv.core().partitions());
    state.counters["block_fraction"] = total / static_cast<double>(state.iterations()) / (128.0 / kRate);
}
BENCHMARK(BM_ReverbSizeChangeAudioThread)
    // A fixed count: every iteration waits for a whole rebuild on the builder thread.
    ->Arg(22)->Arg(50)->Arg(120)->ArgName("size_ds")->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
