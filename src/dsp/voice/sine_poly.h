// Coefficients of the operators' sine: sin(2 pi a) = a p(a^2) on the quarter wave a in [0, 0.25],
// a near-minimax odd polynomial (Chebyshev economised, degree 11, absolute error below 1e-10).
// Kernels built for other instruction sets include this too: constants and always-inlined
// functions only, so no out-of-line copy built with wider instructions can reach the portable path.
#pragma once

#include <cmath>

namespace tessaphon::sine_poly {

// Adding and removing 1.5 * 2^52 rounds a double to the nearest integer
// (ties to even) without a libm call; valid for |x| < 2^51.
inline constexpr double kRoundMagic = 6755399441055744.0;

inline constexpr double kC1 = 6.283185307072577;
inline constexpr double kC3 = -41.3417021169949;
inline constexpr double kC5 = 81.60522620615802;
inline constexpr double kC7 = -76.70428131547524;
inline constexpr double kC9 = 42.009805623441935;
inline constexpr double kC11 = -14.394134736061098;

// x - floor(x) for phases below 2^51 cycles, branch-free (the same arithmetic as frac in wave.h).
[[gnu::always_inline]] inline double wrap_cycles(double x) noexcept {
    const double r = x - ((x + kRoundMagic) - kRoundMagic);  // [-0.5, 0.5]
    return r < 0.0 ? r + 1.0 : r;
}

// sin(2 pi phase) for any phase below 2^51 cycles; absolute error below 1e-10.
// Branch-free: reduce to [-0.5, 0.5], fold onto the quarter wave [0, 0.25], then the polynomial
// by Estrin's scheme: a shorter dependency chain than Horner, since FM operators wait on each
// other's sines.
[[gnu::always_inline]] inline double sine(double phase) noexcept {
    const double x = phase - ((phase + kRoundMagic) - kRoundMagic);  // [-0.5, 0.5]
    const double a = 0.25 - std::fabs(std::fabs(x) - 0.25);        // sin(2 pi a) == sin(2 pi |x|)
    const double t = a * a;
    const double t2 = t * t;
    const double p01 = kC1 + kC3 * t;
    const double p23 = kC5 + kC7 * t;
    const double p45 = kC9 + kC11 * t;
    const double p = p01 + t2 * (p23 + t2 * p45);
    return std::copysign(a * p, x);
}

// The same sine one degree shorter (degree 9, absolute error below 7e-9), for the chunk kernels'
// operators outside feedback loops: well inside the voice's accuracy budget of 1e-6 against the
// per-sample loop, which keeps the degree-11 sine as the reference.
inline constexpr double kS1 = 6.283185280154407;
inline constexpr double kS3 = -41.34168061334652;
inline constexpr double kS5 = 81.60247636892518;
inline constexpr double kS7 = -76.58117264427872;
inline constexpr double kS9 = 39.7598270853191;

[[gnu::always_inline]] inline double sine_short(double phase) noexcept {
    const double x = phase - ((phase + kRoundMagic) - kRoundMagic);  // [-0.5, 0.5]
    const double a = 0.25 - std::fabs(std::fabs(x) - 0.25);        // sin(2 pi a) == sin(2 pi |x|)
    const double t = a * a;
    const double t2 = t * t;
    const double p = (kS1 + kS3 * t) + t2 * ((kS5 + kS7 * t) + t2 * kS9);
    return std::copysign(a * p, x);
}

}  // namespace tessaphon::sine_poly
