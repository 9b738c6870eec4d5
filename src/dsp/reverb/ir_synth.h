// Impulse-response synthesis for the reverb: decaying, one-pole low-passed noise per channel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaphon {

// wyrand: a fast 64-bit generator; its state carries on across IR rebuilds.
struct WyRand {
    std::uint64_t state;

    std::uint64_t next() noexcept {
        state += 0x2d358dccaa6c78a5ull;
        const unsigned __int128 product =
            static_cast<unsigned __int128>(state ^ 0x8bb84b93962eacc9ull) * static_cast<unsigned __int128>(state);
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    }

    // Uniform in [0, 1): 63 random bits, redrawn in the rare case they round up to 1.
    double unit() noexcept {
        for (;;) {
            const double u = static_cast<double>(next() >> 1) / 9223372036854775808.0;
            if (u < 1.0) return u;
        }
    }
};

struct IrDamping {
    double a;     // one-pole coefficient, 1 = unfiltered
    double gain;  // restores the noise level the low-pass takes away
};

// damp 0..100: corner from 20 kHz down to 200 Hz; 0 (or less) leaves the noise unfiltered.
IrDamping ir_damping(double damp, double sample_rate) noexcept;

// One channel: out[i] = exp(-4 t / size_s) * gain * lowpass(noise), t = i / sample_rate, so the
// envelope falls by e^-4 (about 35 dB) at t = size_s.
void synth_ir_channel(WyRand& rng, float* out, std::size_t n, double sample_rate, double size_s,
                      IrDamping damping) noexcept;

// Scale that brings both channels to a fixed RMS (0.00125 at 44.1 kHz, lower at higher rates so the
// tail energy does not grow with the rate); 10 for near-silent or broken IRs, 0 when n is 0.
float ir_level_scale(const float* left, const float* right, std::size_t n, double sample_rate) noexcept;

}  // namespace tessaphon
