// The last stage of a voice chunk (sub, AM gain, filter, amplitude, output), run by a kernel
// built once per instruction set like the operator kernels. Plain records only.
#pragma once

#include <cstddef>

namespace tessaphon {
class Svf;
}

namespace tessaphon::voice_detail {

inline constexpr std::size_t kFilterBlock = 8;  // frames the block filter steps at once

// One filter stage's recursion (state s = the two integrators, input x, output y):
//   s' = A s + B x,  y = C s + D x   per frame, and the same over kFilterBlock frames at once:
//   y[k] = from1[k] s1 + from2[k] s2 + sum over j <= k of tri[j][k] x[j],
//   s(after the block) = a_block s + sum over j of (to1[j], to2[j]) x[j].
struct FilterBlock {
    alignas(64) double tri[kFilterBlock][kFilterBlock];
    alignas(64) double from1[kFilterBlock];
    alignas(64) double from2[kFilterBlock];
    alignas(64) double to1[kFilterBlock];
    alignas(64) double to2[kFilterBlock];
    double a_block[4];  // row-major 2x2
    double a[4];        // one frame, row-major 2x2
    double b[2];
    double c[2];
    double d;
};

// The block form of one Svf's current design (voice_filter.cpp).
void design_filter_block(const Svf& filter, FilterBlock& out) noexcept;

struct FinishJob {
    std::size_t n = 0;
    const double* sum_l = nullptr;  // carrier sums of the chunk
    const double* sum_r = nullptr;
    bool stereo = true;             // false: the right equals the left (filters twinned), run the left only
    double sub = 0.0;               // sub level, 0 for none
    double* sub_phase = nullptr;    // cycles, moved on by half the fundamental's travel
    const double* cycles = nullptr; // fundamental's phase travel before each frame (n + 1 values)
    const double* am_gain = nullptr;  // AM gain per frame
    const double* amp = nullptr;      // amplitude per frame
    const FilterBlock* stage1 = nullptr;
    const FilterBlock* stage2 = nullptr;  // nullptr: one stage
    double* state[4] = {};               // integrators (2 values each): stage 1 L, R; stage 2 L, R
    float* left = nullptr;               // output is added here
    float* right = nullptr;
};

using FinishKernel = void (*)(const FinishJob& job) noexcept;

void finish_chunk_baseline(const FinishJob& job) noexcept;
void finish_chunk_avx2(const FinishJob& job) noexcept;
void finish_chunk_avx512(const FinishJob& job) noexcept;

}  // namespace tessaphon::voice_detail
