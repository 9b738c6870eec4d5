// Note and clock costs on the audio thread: starting notes (with stealing)
// and scheduling one look-ahead window of the arpeggiator and sequencer.
#include <benchmark/benchmark.h>

#include "clock/arp.h"
#include "clock/sequencer.h"
#include "engine/engine.h"
#include "rt/cmd_queue.h"

namespace tessaphon {
namespace {

// note_on of a 7-copy voice into a full engine, so every call also steals.
void BM_NoteOnWithStealing(benchmark::State& state) {
    CmdQueue q;
    Engine e(48000.0, q);
    e.params.set_num(Key::uni, 7);
    int note = 36;
    for (auto _ : state) {
        e.note_on(make_tag(TagKind::Key, static_cast<std::uint8_t>(note)), static_cast<float>(note), 1.0f, e.now());
        note = note == 96 ? 36 : note + 1;
    }
    benchmark::DoNotOptimize(e.voice_count());
}
BENCHMARK(BM_NoteOnWithStealing);

// One block's arpeggiator window over a 16-note pool, 3 octaves, "updown".
void BM_ArpScheduleBlock(benchmark::State& state) {
    ClockState cs;
    for (int n = 0; n < 16; ++n) cs.arp_pool.push_back(static_cast<std::uint8_t>(48 + 2 * n));
    const ArpSettings s{.bpm = 240, .division = "1/32", .mode = "updown", .octaves = 3};
    double t0 = 0.0;
    for (auto _ : state) {
        NoteActions out;
        arp_schedule(cs, s, t0, out);
        benchmark::DoNotOptimize(out.size());
        t0 += 128.0 / 48000.0;
    }
}
BENCHMARK(BM_ArpScheduleBlock);

// One block's sequencer window with slides, accents and ratchets.
void BM_SeqScheduleBlock(benchmark::State& state) {
    ClockState cs;
    for (int i = 0; i < 16; ++i)
        cs.pattern[static_cast<std::size_t>(i)] = {true, i % 3 == 0, i % 2 == 0, static_cast<std::int8_t>(i - 8),
                                                   static_cast<std::uint8_t>(i % 5 == 0 ? 2 : 1)};
    const SeqSettings s{.bpm = 240, .division = "1/16"};
    double t0 = 0.0;
    for (auto _ : state) {
        NoteActions out;
        seq_schedule(cs, s, t0, out);
        cs.ops.clear();
        benchmark::DoNotOptimize(out.size());
        t0 += 128.0 / 48000.0;
    }
}
BENCHMARK(BM_SeqScheduleBlock);

}  // namespace
}  // namespace tessaphon
