// Trapezoidal evaluation of the Bessel integral.
#include "bessel/bessel_j.h"

#include <cmath>
#include <numbers>

namespace tessaphon {

double bessel_j(int n, double x) noexcept {
    constexpr int kIntervals = 160;
    constexpr double h = std::numbers::pi / kIntervals;
    const double nd = static_cast<double>(n);
    double sum = 0.5 * (std::cos(0.0) + std::cos(nd * std::numbers::pi));  // t = 0 and t = pi
    for (int i = 1; i < kIntervals; ++i) {
        const double t = h * i;
        sum += std::cos(nd * t - x * std::sin(t));
    }
    return sum * h / std::numbers::pi;
}

}  // namespace tessaphon
