// Per-frame control values of a voice chunk (pitch factors, fundamental, FM index), computed by
// a kernel built once per instruction set like the operator kernels. Plain records only.
#pragma once

#include <cstddef>

namespace tessaphon::voice_detail {

// A row of per-frame operator values the kernel writes once the chunk's fundamental and index
// are known:  out[i] = slope f[i]  (of_frequency), else  out[i] = offset + slope index[i]
// (slope 0: a held value).
struct ControlRow {
    double* out = nullptr;
    double offset = 0.0;
    double slope = 0.0;
    bool of_frequency = false;
};

// Frequency, carrier gain and modulation gain of six operators, gain and smoothing of four loops.
inline constexpr std::size_t kMaxControlRows = 3 * 6 + 2 * 4;

// A per-frame input of the kernel: its n values, or (values null) one value held for the chunk.
struct ControlInput {
    const double* values = nullptr;
    double held = 0.0;
};

struct ControlJob {
    std::size_t n = 0;
    double dt = 0.0;
    ControlInput base;   // frequency Hz (freq), read clamped to [0, 20000]
    ControlInput cents;  // pitch offset
    ControlInput lane;   // pitch lane, cents
    ControlInput env;    // index envelope, read clamped to [0, 24]
    ControlInput gain1;  // LFO index gains
    ControlInput gain2;
    ControlInput lfo1;   // LFO lanes
    ControlInput lfo2;
    ControlInput am_rate;  // Hz, follows the pitch lane (clamped to +-am_limit)
    double am_limit = 0.0;
    double* f = nullptr;         // Hz after pitch (lane + offset, clamped to +-12 octaves)
    double* cycles = nullptr;    // n + 1 values: the sum of f dt over the frames before each frame
    double* am_step = nullptr;   // cycles the AM oscillator moves per frame (its rate follows the lane alone)
    double* am_cycles = nullptr;  // n + 1 values: the sum of am_step over the frames before each frame
    double* index = nullptr;     // radians: envelope plus the LFOs through their gains (clamped to +-60)
    ControlRow rows[kMaxControlRows];
    std::size_t row_count = 0;
};

using ControlKernel = void (*)(const ControlJob& job) noexcept;

void control_chunk_baseline(const ControlJob& job) noexcept;
void control_chunk_avx2(const ControlJob& job) noexcept;
void control_chunk_avx512(const ControlJob& job) noexcept;

}  // namespace tessaphon::voice_detail
