// LFO shapes by wave code and the routing gains of the two LFOs.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessaphon {

// Phase in [0, 1); codes as `wave_from`: 0 sine, 1 triangle, 2 square, 3 saw, other silent.
inline double lfo_value(std::uint8_t code, double phase) noexcept {
    switch (code) {
        case 0: return std::sin(2.0 * std::numbers::pi * phase);
        case 1: return phase < 0.25 ? 4.0 * phase : (phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0);
        case 2: return phase < 0.5 ? 1.0 : -1.0;
        case 3: return phase < 0.5 ? 2.0 * phase : 2.0 * phase - 2.0;
        default: return 0.0;
    }
}

// Per LFO: gain to the pitch lane (cents), master tremolo, filter lane (cents), AM depth lane.
struct LfoGains {
    double pitch[2]{};
    double amp[2]{};
    double filter[2]{};
    double depth[2]{};
};

}  // namespace tessaphon
