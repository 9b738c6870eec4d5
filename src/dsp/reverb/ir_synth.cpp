// Noise, damping and level rules of the synthesised impulse response.
#include "dsp/reverb/ir_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

IrDamping ir_damping(double damp, double sample_rate) noexcept {
    // Negated so that a NaN damp also takes the unfiltered path.
    if (!(damp > 0.0)) return {1.0, 1.0};
    // Equal steps of damp lower the corner by equal ratios: damp 50 gives q = 0.1, a 2 kHz corner,
    // and a is then about 0.25 at 44.1 kHz.
    const double q = std::pow(0.01, std::min(damp, 100.0) / 100.0);
    const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 20000.0 * q / sample_rate);
    // A one-pole low-pass scales white-noise variance by a / (2 - a).
    return {a, std::sqrt((2.0 - a) / a)};
}

void synth_ir_channel(WyRand& rng, float* out, std::size_t n, double sample_rate, double size_s,
                      IrDamping damping) noexcept {
    // The filter starts from rest on each call, while rng is the caller's and carries on from
    // channel to channel.
    double y = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = 2.0 * rng.unit() - 1.0;
        y += damping.a * (v - y);
        const double t = static_cast<double>(i) / sample_rate;
        out[i] = static_cast<float>(std::exp(-4.0 * t / size_s) * damping.gain * y);
    }
}

float ir_level_scale(const float* left, const float* right, std::size_t n, double sample_rate) noexcept {
    if (n == 0) return 0.0f;
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double l = left[i], r = right[i];
        energy += l * l + r * r;
    }
    const double rms = std::sqrt(energy / (2.0 * static_cast<double>(n)));
    // The two cases meet at the threshold, 0.00125 / 0.000125 = 10, so quiet IRs are never boosted
    // further; a NaN rms fails the comparison and needs the isfinite test.
    double s = (rms < 0.000125 || !std::isfinite(rms)) ? 10.0 : 0.00125 / rms;
    // Applies to the fallback too: at 88.2 kHz its 10 becomes 5.
    s *= 44100.0 / sample_rate;
    return static_cast<float>(s);
}

}  // namespace tessaphon
