// Shared pieces of the operator kernels (compiled once per instruction set, see
// operator_chunk_impl.h): the sine and phase arithmetic, the chunk's scratch and copy state, and
// whole-register vectors of copies. Internal linkage throughout, no library templates.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/operator_chunk.h"
#include "dsp/voice/sine_poly.h"

namespace tessaphon::voice_detail {
namespace {

using sine_poly::kRoundMagic;

using sine_poly::wrap_cycles;

inline double positive(double x) noexcept { return x > 0.0 ? x : 0.0; }
inline std::size_t smaller(std::size_t a, std::size_t b) noexcept { return a < b ? a : b; }

constexpr std::size_t kSub = 128;  // frames per pass, a whole chunk: the modulator rows of seven copies still fit in L1
constexpr std::size_t kCopies = 7;
// Loop members run with the copies side by side, padded to a whole register (2, 4 or 8): the
// padding lanes compute a silent copy (zero phases and inputs) that is never written back. A lone
// copy takes two lanes too: GCC keeps one-lane vectors in general registers and memory.
constexpr std::size_t kLanes = 8;

inline std::size_t padded_lanes(std::size_t copies) noexcept {
    return copies <= 2 ? 2 : copies <= 4 ? 4 : kLanes;
}

struct Scratch {
    alignas(64) double out[kLanes][7][kSub];  // modulator outputs (w times mod gain)
    alignas(64) double csum[kLanes][kSub];    // carrier sum per copy
    alignas(64) double zeros[kSub];           // the modulation of an operator without sources
    alignas(64) double ramp[kSub];            // 0, 1, 2, ...
};

struct State {
    double ph[7][kLanes];  // [operator][copy]; flat operators: phase at chunk start; others: running phase
    double pm[7][kLanes];
    double dc[7][kLanes];
    double fo[kLoops][kLanes];
    double fp[kLoops][kLanes];
    double lp[kLoops][kLanes];
    double dm[kLanes];  // detune factor per copy
};

// The copies of a loop member side by side in one vector (GCC/Clang vector extensions), so the
// stage compiles to whole registers whatever the compiler's vectoriser decides. N = 1, 2, 4, 8.
template <std::size_t N>
struct Lanes {
    typedef double Vec __attribute__((vector_size(8 * N)));
    typedef long long Mask __attribute__((vector_size(8 * N)));
};

// sin(2 pi x) on every lane by the half-wave reduction: x = a + k / 2 with |a| <= 1/4, and
// sin(2 pi x) = (-1)^k sin(2 pi a). No absolute values (as in sine_poly::sine_short, whose degree-9
// polynomial it shares, so a loop member at depth 0 sounds as the same operator outside a loop),
// so a loop member's path from its own output to its next sine is shorter. The polynomial as
// a s1 + a t (s3 + s5 t) + a t^3 (s7 + s9 t) with t = a^2: three multiplies deep after a.
template <class V, class M>
[[gnu::always_inline]] inline void half_wave_sine(V& out, const V& x) noexcept {
    const V shifted = 2.0 * x + kRoundMagic;
    const V a = x - 0.5 * (shifted - kRoundMagic);
    const V t = a * a;
    const V at = a * t;
    const V t2 = t * t;
    const V high = sine_poly::kS7 + sine_poly::kS9 * t;
    const V low = a * sine_poly::kS1 + at * (sine_poly::kS3 + sine_poly::kS5 * t);
    out = (V)((M)(low + (at * t2) * high) ^ ((M)shifted << 63));
}

template <class V>
inline void vec_load(V& v, const double* p) noexcept { __builtin_memcpy(&v, p, sizeof v); }
template <class V>
inline void vec_store(double* p, const V& v) noexcept { __builtin_memcpy(p, &v, sizeof v); }

}  // namespace
}  // namespace tessaphon::voice_detail
