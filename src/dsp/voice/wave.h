// Oscillator shapes shared by operators, sub and AM: wave codes, a fast sine and polyBLEP edges.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaphon {

inline constexpr std::uint8_t kWaveSine = 0;
inline constexpr std::uint8_t kWaveTriangle = 1;
inline constexpr std::uint8_t kWaveSquare = 2;
inline constexpr std::uint8_t kWaveSaw = 3;
inline constexpr std::uint8_t kWaveSh = 4;  // sample-and-hold: LFOs only; oscillators play it as sine

// "sine" 0, "triangle" 1, "square" 2, "saw"/"sawtooth" 3, "sh" 4; any other text 0.
std::uint8_t wave_from(std::string_view name) noexcept;

// Fractional part in [0, 1] (x - floor(x)); inputs are bounded phases.
inline double frac(double x) noexcept {
    const double whole = static_cast<double>(static_cast<std::int64_t>(x));
    const double r = x - whole;
    return r < 0.0 ? r + 1.0 : r;
}

// sin(2 pi phase) for any bounded phase in cycles; absolute error below 1e-9.
// Folds to a quarter wave, then an odd Taylor polynomial through x^15.
inline double sin_cycles(double phase) noexcept {
    double x = phase - static_cast<double>(static_cast<std::int64_t>(phase));  // (-1, 1)
    if (x > 0.5) x -= 1.0;
    else if (x < -0.5) x += 1.0;  // [-0.5, 0.5]
    if (x > 0.25) x = 0.5 - x;
    else if (x < -0.25) x = -0.5 - x;  // [-0.25, 0.25], same sine
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    const double y = x * kTwoPi;  // [-pi/2, pi/2]
    const double y2 = y * y;
    // 1/3!, 1/5!, ... 1/15! with alternating signs.
    double p = -7.647163731819816e-13;
    p = p * y2 + 1.6059043836821613e-10;
    p = p * y2 - 2.505210838544172e-08;
    p = p * y2 + 2.7557319223985893e-06;
    p = p * y2 - 1.984126984126984e-04;
    p = p * y2 + 8.333333333333333e-03;
    p = p * y2 - 1.6666666666666666e-01;
    return y + y * y2 * p;
}

// polyBLEP residual for a rising edge at phase 0 with width s (cycles).
inline double poly_blep(double phase, double s) noexcept {
    if (phase < s) {
        const double x = phase / s;
        return x + x - x * x - 1.0;
    }
    if (phase > 1.0 - s) {
        const double x = (phase - 1.0) / s;
        return x + x + x * x + 1.0;
    }
    return 0.0;
}

// Oscillator value for a wave code at phase in [0, 1]; s is the band-limiting
// width for square and saw. Codes 4 and unknown play sine.
inline double wave_value(std::uint8_t code, double phase, double s) noexcept {
    switch (code) {
        case kWaveTriangle: {
            const double d = phase - 0.5;
            return 1.0 - 4.0 * (d < 0.0 ? -d : d);
        }
        case kWaveSquare:
            return (phase < 0.5 ? 1.0 : -1.0) + poly_blep(phase, s) - poly_blep(frac(phase + 0.5), s);
        case kWaveSaw:
            return 2.0 * phase - 1.0 - poly_blep(phase, s);
        default:
            return sin_cycles(phase);
    }
}

}  // namespace tessaphon
