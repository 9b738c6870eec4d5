// Soak: a scripted performance through the engine, faster than real time. Scene after scene it
// loads every factory preset in turn, some with unison 7, some with the 12 s reverb, some under
// the arpeggiator or the sequencer, and plays MIDI-like bursts (fast notes, pitch bend, the wheel,
// the sustain pedal). It checks that the output stays finite and within full scale, that no voice
// is left 0.5 s after PANIC, that the audio path never touches the heap once warm, and that the
// heap in use does not grow after the first minute.
//
// The default run covers about five minutes of engine time; TESSAPHON_SOAK_SECONDS sets another
// length (scripts/soak.sh runs a full hour and prints the figures).
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/presets.h"
#include "support/alloc_hook.h"

namespace tessaphon {
namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kCallFrames = 256;
constexpr double kSceneSeconds = 7.0;   // 6 s of play, PANIC, 0.5 s to settle, a gap
constexpr double kDefaultSeconds = 300.0;

double soak_seconds() {
    if (const char* s = std::getenv("TESSAPHON_SOAK_SECONDS")) {
        const double v = std::atof(s);
        if (v > 0.0) return v;
    }
    return kDefaultSeconds;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

std::size_t rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

struct SoakRig {
    CmdQueue queue;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(kRate, queue);
    std::vector<float> out = std::vector<float>(2 * kCallFrames);
    std::uint64_t calls = 0, events = 0, refused = 0, bad_samples = 0;
    float peak = 0.0f;

    void send(Cmd c) {
        ++events;
        if (!queue.push(c)) {
            ++refused;
            c.free_payload();
        }
    }
    // One device callback, counted by the allocation hook.
    void call() {
        {
            test::RealtimeScope rt;
            engine->process(out, {});
        }
        queue.collect();
        ++calls;
        for (const float x : out) {
            if (!std::isfinite(x) || std::fabs(x) > 1.0f) ++bad_samples;
            else peak = std::max(peak, std::fabs(x));
        }
    }
    double now() const { return engine->now(); }
    void run_until(double t) {
        while (now() < t) call();
    }
};

// The patch of scene k: preset k mod 33, varied by k's place in a cycle of five.
P scene_patch(std::size_t k) {
    P p = P::init();
    apply_preset(p, PRESETS[k % PRESETS.size()]);
    switch (k % 5) {
    case 1: p.set_num(Key::uni, 7); p.set_num(Key::det, 35); break;
    case 2: p.set_num(Key::verbSize, 12); p.set_num(Key::verbMix, 70); break;
    default: break;
    }
    return p;
}

void play_scene(SoakRig& rig, std::size_t k, std::mt19937& rng) {
    const double t0 = rig.now();
    rig.send(Cmd::load_patch(scene_patch(k)));
    const bool arp = k % 5 == 3, seq = k % 5 == 4;
    if (arp) rig.send(Cmd::flag(CmdKind::Arp, true));
    if (seq) rig.send(Cmd::flag(CmdKind::Seq, true));
    std::uniform_int_distribution<int> note(36, 96), burst(1, 6), gap_ms(5, 120);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::uint8_t> down;
    bool sustain = false;
    while (rig.now() < t0 + 6.0) {
        // A burst: a few events in the same callback, as a MIDI keyboard sends a chord.
        for (int i = burst(rng); i > 0; --i) {
            const float u = unit(rng);
            if (u < 0.45f || down.empty()) {
                const auto n = static_cast<std::uint8_t>(note(rng));
                rig.send(Cmd::key_down(n, 0.05f + 0.95f * unit(rng)));
                down.push_back(n);
            } else if (u < 0.85f) {
                const std::size_t j = std::uniform_int_distribution<std::size_t>(0, down.size() - 1)(rng);
                rig.send(Cmd::key_up(down[j]));
                down.erase(down.begin() + static_cast<std::ptrdiff_t>(j));
            } else if (u < 0.93f) {
                rig.send(Cmd::pitch_bend(4.0f * unit(rng) - 2.0f));
            } else if (u < 0.98f) {
                rig.send(Cmd::mod_wheel(unit(rng)));
            } else {
                sustain = !sustain;
                rig.send(Cmd::flag(CmdKind::Sustain, sustain));
            }
        }
        rig.run_until(rig.now() + gap_ms(rng) / 1000.0);
    }
    // Every key up, the pedal up, the clock stopped, PANIC.
    for (const std::uint8_t n : down) rig.send(Cmd::key_up(n));
    rig.send(Cmd::flag(CmdKind::Sustain, false));
    rig.send(Cmd::pitch_bend(0.0f));
    rig.send(Cmd::mod_wheel(0.0f));
    if (arp) rig.send(Cmd::flag(CmdKind::Arp, false));
    if (seq) rig.send(Cmd::flag(CmdKind::Seq, false));
    rig.send(Cmd::simple(CmdKind::Panic));
    rig.run_until(rig.now() + 0.5);
    const Snapshot snap = rig.engine->snapshot();
    EXPECT_EQ(rig.engine->voice_count(), 0u) << "scene " << k << " (" << PRESETS[k % PRESETS.size()].name
                                            << "): voices left 0.5 s after PANIC";
    EXPECT_EQ(snap.held[0] | snap.held[1], 0u) << "scene " << k << ": notes still shown as held";
    rig.run_until(t0 + kSceneSeconds);
}

TEST(Soak, ScriptedPerformanceStaysCleanAndFlat) {
    const double total = soak_seconds();
    SoakRig rig;
    std::mt19937 rng(2027);
    const auto wall0 = std::chrono::steady_clock::now();
    const std::size_t rss0 = rss_kib();
    std::size_t heap_after_first_minute = 0, rss_after_first_minute = 0;
    std::uint64_t allocs_after_warm_up = 0, frees_after_warm_up = 0;
    std::size_t k = 0;
    for (; rig.now() < total; ++k) {
        if (heap_after_first_minute == 0 && rig.now() >= 60.0) {
            heap_after_first_minute = heap_in_use();
            rss_after_first_minute = rss_kib();
            test::reset_alloc_counts();
        }
        play_scene(rig, k, rng);
        if (::testing::Test::HasFailure()) break;  // the first failing scene says enough
    }
    if (heap_after_first_minute != 0) {
        allocs_after_warm_up = test::alloc_counts().allocs;
        frees_after_warm_up = test::alloc_counts().frees;
    }
    const std::size_t heap_end = heap_in_use(), rss_end = rss_kib();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("[ soak ] %.0f s of engine time in %.1f s (%zu scenes, %llu callbacks, %llu events, peak %.3f); "
                "heap %zu -> %zu bytes after the first minute; RSS %zu kB at start, %zu kB after the first minute, "
                "%zu kB at the end\n",
                rig.now(), wall, k, static_cast<unsigned long long>(rig.calls), static_cast<unsigned long long>(rig.events),
                rig.peak, heap_after_first_minute, heap_end, rss0, rss_after_first_minute, rss_end);
    EXPECT_EQ(rig.bad_samples, 0u) << "non-finite samples or samples beyond full scale";
    EXPECT_EQ(rig.refused, 0u) << "the command queue was full";
    ASSERT_NE(heap_after_first_minute, 0u) << "the run is shorter than a minute";
    EXPECT_EQ(allocs_after_warm_up, 0u) << "heap allocations on the audio path after the first minute";
    EXPECT_EQ(frees_after_warm_up, 0u) << "heap frees on the audio path after the first minute";
    // The window side of this test allocates patches for every scene and frees them again;
    // what stays must not grow with the length of the run.
    EXPECT_LE(heap_end, heap_after_first_minute + 64 * 1024) << "the heap grew after the first minute";
    EXPECT_GT(rig.peak, 0.05f) << "the performance was silent";
}

}  // namespace
}  // namespace tessaphon
