// Body of the control kernel, compiled once per instruction set: the including file defines
// TESSAPHON_CONTROL_FN. Same rules as operator_chunk_impl.h: internal linkage, no library templates.
#include <cstddef>

#include "dsp/exp2_poly.h"
#include "dsp/voice/voice_control.h"

namespace tessaphon::voice_detail {
namespace {

constexpr std::size_t kControlMax = 128;  // longest chunk

// Clamp that maps NaN to the lower bound (as the voice's clampd), written as selects.
inline double control_clamp(double x, double lo, double hi) noexcept {
    const double upper = x < hi ? x : hi;
    return x > lo ? upper : lo;
}

// The values of an input over the chunk: its own, or `room` filled with the held one.
inline const double* input_values(const ControlInput& in, double* room, std::size_t n) noexcept {
    if (in.values != nullptr) return in.values;
    for (std::size_t i = 0; i < n; ++i) room[i] = in.held;
    return room;
}

typedef double Vec8 __attribute__((vector_size(64)));

// out[0] = 0, out[i + 1] = out[i] + x[i], eight frames at a time: each vector is summed within
// itself by three shifted adds, off the chain, and the chain is one add of the total before it.
inline void running_sum8(const double* x, std::size_t n, double* out) noexcept {
    const Vec8 zero{};
    Vec8 carry{};
    out[0] = 0.0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Vec8 v;
        __builtin_memcpy(&v, x + i, sizeof v);
        v += __builtin_shufflevector(v, zero, 8, 0, 1, 2, 3, 4, 5, 6);
        v += __builtin_shufflevector(v, zero, 8, 9, 0, 1, 2, 3, 4, 5);
        v += __builtin_shufflevector(v, zero, 8, 9, 10, 11, 0, 1, 2, 3);
        v += carry;
        __builtin_memcpy(out + i + 1, &v, sizeof v);
        carry = zero + v[7];
    }
    for (; i < n; ++i) out[i + 1] = out[i] + x[i];
}

}  // namespace

void TESSAPHON_CONTROL_FN(const ControlJob& job) noexcept {
    constexpr double kMaxFreqHz = 20000.0;
    constexpr double kMaxPitchCents = 14400.0;  // +-12 octaves
    const std::size_t n = job.n < kControlMax ? job.n : kControlMax;
    alignas(64) double rooms[9][kControlMax];  // held inputs, spread over the chunk (one each)
    const double* __restrict base = input_values(job.base, rooms[0], n);
    double* __restrict f = job.f;
    alignas(64) double mul[kControlMax];  // 2^(lane / 1200)
    alignas(64) double travel[kControlMax];
    if (job.lane.values == nullptr && job.cents.values == nullptr) {
        // A held pitch (the usual case): one factor for the whole chunk.
        const double c = control_clamp(job.lane.held + job.cents.held, -kMaxPitchCents, kMaxPitchCents);
        const double m = exp2_poly(c / 1200.0);
        for (std::size_t i = 0; i < n; ++i) {
            f[i] = control_clamp(base[i], 0.0, kMaxFreqHz) * m;
            travel[i] = f[i] * job.dt;
        }
        const double lane_m = c != job.lane.held ? exp2_poly(job.lane.held / 1200.0) : m;
        for (std::size_t i = 0; i < n; ++i) mul[i] = lane_m;
    } else {
        const double* __restrict lane = input_values(job.lane, rooms[1], n);
        const double* __restrict cents = input_values(job.cents, rooms[2], n);
        alignas(64) double c[kControlMax];
        for (std::size_t i = 0; i < n; ++i) c[i] = control_clamp(lane[i] + cents[i], -kMaxPitchCents, kMaxPitchCents);
        long long offset = 0;  // the pitch offset (or the clamp) changes the lane somewhere
        for (std::size_t i = 0; i < n; ++i) offset |= c[i] != lane[i] ? 1 : 0;
        for (std::size_t i = 0; i < n; ++i) mul[i] = exp2_poly(c[i] / 1200.0);
        for (std::size_t i = 0; i < n; ++i) {
            f[i] = control_clamp(base[i], 0.0, kMaxFreqHz) * mul[i];
            travel[i] = f[i] * job.dt;
        }
        if (offset != 0)
            for (std::size_t i = 0; i < n; ++i) mul[i] = exp2_poly(lane[i] / 1200.0);
    }
    running_sum8(travel, n, job.cycles);
    const double* __restrict rate = input_values(job.am_rate, rooms[3], n);
    double* __restrict am_step = job.am_step;
    for (std::size_t i = 0; i < n; ++i) am_step[i] = control_clamp(rate[i] * mul[i], -job.am_limit, job.am_limit) * job.dt;
    running_sum8(am_step, n, job.am_cycles);

    const double* __restrict env = input_values(job.env, rooms[4], n);
    const double* __restrict g1 = input_values(job.gain1, rooms[5], n);
    const double* __restrict g2 = input_values(job.gain2, rooms[6], n);
    const double* __restrict l1 = input_values(job.lfo1, rooms[7], n);
    const double* __restrict l2 = input_values(job.lfo2, rooms[8], n);
    double* __restrict index = job.index;
    for (std::size_t i = 0; i < n; ++i) {
        const double lfo = l1[i] * g1[i] + l2[i] * g2[i];
        index[i] = control_clamp(env[i], 0.0, 24.0) + control_clamp(lfo, -60.0, 60.0);
    }

    const std::size_t rows = job.row_count < kMaxControlRows ? job.row_count : kMaxControlRows;
    for (std::size_t r = 0; r < rows; ++r) {
        const ControlRow& row = job.rows[r];
        double* __restrict out = row.out;
        const double offset = row.offset, slope = row.slope;
        if (row.of_frequency)
            for (std::size_t i = 0; i < n; ++i) out[i] = slope * f[i];
        else
            for (std::size_t i = 0; i < n; ++i) out[i] = offset + slope * index[i];
    }
}

}  // namespace tessaphon::voice_detail
