// Smoothing of the live spectrum over time, not over frames: the curve responds the same at
// 20 and at 144 frames a second, keeps decaying through silence instead of freezing on the
// last sound, and starts afresh when a note starts so it never shows the previous note.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace tessaphon {

// The time constant the curve settles with: 84 ms is what 0.82 per frame gave at 60 frames
// a second (-1/60 / ln 0.82), the steadiness the panel was tuned for.
inline constexpr double kSpectrumSmoothingSeconds = 0.084;

// One step of S <- S + (1 - e^(-dt/tau)) (new - S) per bin; dt in seconds (0 keeps S, negative
// is read as 0). `restart` takes `fresh` as it is (a note just started).
inline void smooth_spectrum_in_time(std::span<float> smoothed, std::span<const float> fresh, double dt,
                                    bool restart, double tau = kSpectrumSmoothingSeconds) noexcept {
    const std::size_t n = std::min(smoothed.size(), fresh.size());
    const double a = restart ? 1.0 : 1.0 - std::exp(-std::max(dt, 0.0) / std::max(tau, 1e-6));
    const auto af = static_cast<float>(a);
    for (std::size_t k = 0; k < n; ++k) smoothed[k] += af * (fresh[k] - smoothed[k]);
}

}  // namespace tessaphon
