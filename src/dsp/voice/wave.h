// Oscillator shapes shared by operators, sub and AM: wave codes, a fast sine and polyBLEP edges.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

#include "dsp/voice/sine_poly.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaphon {

inline constexpr std::uint8_t kWaveSine = 0;
inline constexpr std::uint8_t kWaveTriangle = 1;
inline constexpr std::uint8_t kWaveSquare = 2;
inline constexpr std::uint8_t kWaveSaw = 3;
inline constexpr std::uint8_t kWaveSh = 4;  // sample-and-hold: LFOs only; oscillators play it as sine

// "sine" 0, "triangle" 1, "square" 2, "saw"/"sawtooth" 3, "sh" 4; any other text 0.
std::uint8_t wave_from(std::string_view name) noexcept;

using sine_poly::kRoundMagic;

// Fractional part in [0, 1] (x - floor(x)); inputs are bounded phases.
// Branch-free: FM phases jump around, so a branch here mispredicts.
inline double frac(double x) noexcept {
    const double r = x - ((x + kRoundMagic) - kRoundMagic);  // [-0.5, 0.5]
#if defined(__SSE2__)
    const __m128d v = _mm_set_sd(r);
    const __m128d wrap = _mm_and_pd(_mm_cmplt_sd(v, _mm_setzero_pd()), _mm_set_sd(1.0));
    return _mm_cvtsd_f64(_mm_add_sd(v, wrap));
#else
    return r < 0.0 ? r + 1.0 : r;
#endif
}

// sin(2 pi phase) for any phase below 2^51 cycles, no frac needed; absolute
// error below 1e-10.
inline double sin_cycles(double phase) noexcept { return sine_poly::sine(phase); }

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
        case kWaveTriangle:
            return 1.0 - 4.0 * std::fabs(phase - 0.5);
        case kWaveSquare:
            return (phase < 0.5 ? 1.0 : -1.0) + poly_blep(phase, s) - poly_blep(frac(phase + 0.5), s);
        case kWaveSaw:
            return 2.0 * phase - 1.0 - poly_blep(phase, s);
        default:
            return sin_cycles(phase);
    }
}

}  // namespace tessaphon
