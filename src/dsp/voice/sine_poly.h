// Coefficients of the operators' sine: sin(2 pi a) = a p(a^2) on the quarter wave a in [0, 0.25],
// a near-minimax odd polynomial (Chebyshev economised, degree 11, absolute error below 1e-10).
// Constants only, so kernels built for other instruction sets can share them.
#pragma once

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

}  // namespace tessaphon::sine_poly
