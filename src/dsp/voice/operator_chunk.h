// Sine operators over whole chunks: operators outside feedback loops are vectorised across
// time, loop members run sample by sample with the unison copies side by side. Built once per
// instruction set (baseline, AVX2, AVX-512) and chosen at start-up. Internal to the voice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/operator_types.h"

namespace tessaphon::voice_detail {

// One chunk of operator work, prepared by the voice. Every step plays sine, and every source
// of a step is a modulator evaluated earlier in the list.
struct ChunkJob {
    // Stage order: [0, serial_begin) operators that need nothing from a loop,
    // [serial_begin, serial_end) loop members in evaluation order, then what they feed.
    const OpStep* steps = nullptr;
    std::size_t step_count = 0;
    std::size_t serial_begin = 0;
    std::size_t serial_end = 0;
    std::size_t loops = 0;
    LoopTone tone{};  // dc_mask only names loop members
    const OperatorLanes* lanes = nullptr;
    // base_cycles[i]: sum over frames j < i of f[j] dt, the fundamental's phase travel (n + 1 values).
    const double* base_cycles = nullptr;
    // Per operator outside loops: its ratio when that holds still through the chunk (so its
    // phase is read from base_cycles), 0 when the phase is accumulated frame by frame.
    std::array<double, 7> flat_ratio{};
    CopyState st{};
    unsigned copies = 1;
    double dt = 0.0;
    std::size_t n = 0;
    double* sum_l = nullptr;  // each copy's carrier sum times its pan gains is added here
    double* sum_r = nullptr;
};

using ChunkKernel = void (*)(const ChunkJob& job) noexcept;

// The implementations, each in its own translation unit built for its instruction set.
void render_chunk_baseline(const ChunkJob& job) noexcept;
void render_chunk_avx2(const ChunkJob& job) noexcept;
void render_chunk_avx512(const ChunkJob& job) noexcept;

}  // namespace tessaphon::voice_detail
