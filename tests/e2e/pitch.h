// Fundamental frequency of a steady tone by normalised autocorrelation (tests only).
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace tessaphon::testing {

// 0 when no clear period between min_hz and max_hz is found.
inline double estimate_pitch(std::span<const float> x, double rate, double min_hz = 50.0, double max_hz = 2000.0) {
    const std::size_t n = x.size();
    const std::size_t min_lag = static_cast<std::size_t>(rate / max_hz);
    const std::size_t max_lag = std::min(static_cast<std::size_t>(rate / min_hz), n / 2);
    if (min_lag < 2 || max_lag <= min_lag + 2) return 0.0;
    std::vector<double> r(max_lag + 2, 0.0);
    for (std::size_t lag = min_lag - 1; lag <= max_lag + 1 && lag < n; ++lag) {
        double acf = 0.0, energy = 0.0;
        for (std::size_t i = 0; i + lag < n; ++i) {
            acf += static_cast<double>(x[i]) * x[i + lag];
            energy += static_cast<double>(x[i]) * x[i] + static_cast<double>(x[i + lag]) * x[i + lag];
        }
        r[lag] = energy > 0.0 ? 2.0 * acf / energy : 0.0;
    }
    double best = 0.0;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) best = std::max(best, r[lag]);
    if (best < 0.5) return 0.0;
    // The first local maximum close to the best one is the period (not a multiple of it).
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) {
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denom = a - 2.0 * b + c;
            const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
            return rate / (static_cast<double>(lag) + shift);
        }
    }
    return 0.0;
}

inline double rms(std::span<const float> x) {
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

}  // namespace tessaphon::testing
