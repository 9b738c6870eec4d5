// Bessel functions of the first kind, for FM sideband amplitudes.
#pragma once

namespace tessaphon {

// J_n(x) = (1/pi) * integral over t in [0, pi] of cos(n t - x sin t), by the
// trapezoidal rule with 160 intervals. The integrand extends to a smooth
// periodic function, so the rule converges geometrically: for the indices an
// operator can reach (x <= 24) and n <= 24 the error is far below 1e-12.
// Negative n follows J_-n = (-1)^n J_n.
double bessel_j(int n, double x) noexcept;

}  // namespace tessaphon
