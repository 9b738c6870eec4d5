// Unit-period waveforms the explainer draws with; phase in cycles.
#pragma once

#include <cmath>
#include <numbers>
#include <string_view>

namespace tessaphon::wave_fn {

inline double frac_of(double p) noexcept { return p - std::floor(p); }

inline double sine(double p) noexcept { return std::sin(2.0 * std::numbers::pi * p); }
inline double tri(double p) noexcept { return 1.0 - 4.0 * std::fabs(frac_of(p) - 0.5); }
inline double sqr(double p) noexcept { return frac_of(p) < 0.5 ? 1.0 : -1.0; }
inline double saw(double p) noexcept { return 2.0 * frac_of(p) - 1.0; }

using Fn = double (*)(double) noexcept;

// "sine", "triangle", "square" by name; anything else is a saw.
inline Fn by_name(const std::string_view name) noexcept {
    if (name == "sine") return sine;
    if (name == "triangle") return tri;
    if (name == "square") return sqr;
    return saw;
}

}  // namespace tessaphon::wave_fn
