// Impulse-response synthesis for the reverb: decaying, one-pole low-passed noise per channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rt/wyrand.h"

namespace tessaphon {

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
