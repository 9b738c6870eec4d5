// Coefficient design for Svf: the linear trapezoidal (topology-preserving) state-variable filter.
#include "dsp/svf.h"

#include <algorithm>
#include <complex>
#include <numbers>

namespace tessaphon {

void Svf::set(double freq_hz, double q) noexcept {
    const double top = kMaxCutoffRatio * sample_rate_;
    const double f = std::isfinite(freq_hz) ? std::clamp(freq_hz, 0.0, top) : top;
    g_ = std::tan(std::numbers::pi * f / sample_rate_);
    // Same Q rules and floor as Biquad: dB for low-/high-pass, plain for band-pass.
    const double big_q = kind_ == BiquadKind::bandpass ? std::max(q, 0.0001)
                                                       : std::max(std::pow(10.0, q / 20.0), 0.0001);
    k_ = std::isfinite(big_q) ? 1.0 / big_q : 0.0001;
    m1_ = 1.0 / (1.0 + g_ * (g_ + k_));
    m2_ = g_ * m1_;
    m3_ = g_ * m2_;
    switch (kind_) {
        case BiquadKind::highpass:
            mix_x_ = 1.0; mix_band_ = -k_; mix_low_ = -1.0;
            break;
        case BiquadKind::bandpass:
            mix_x_ = 0.0; mix_band_ = k_; mix_low_ = 0.0;
            break;
        case BiquadKind::lowpass:
        default:
            mix_x_ = 0.0; mix_band_ = 0.0; mix_low_ = 1.0;
            break;
    }
}

// Bilinear transform of 1 / (s^2 + k s + 1) with s = (1 - z^-1) / (g (1 + z^-1)): the common
// denominator is (1 + k g + g^2) = 1 / m1, and the numerators are g^2 (1 + z^-1)^2 (low),
// (1 - z^-1)^2 (high) and k g (1 - z^-2) (band).
double Svf::b0() const noexcept {
    switch (kind_) {
        case BiquadKind::highpass: return m1_;
        case BiquadKind::bandpass: return k_ * g_ * m1_;
        default: return g_ * g_ * m1_;
    }
}

double Svf::b1() const noexcept {
    switch (kind_) {
        case BiquadKind::highpass: return -2.0 * m1_;
        case BiquadKind::bandpass: return 0.0;
        default: return 2.0 * g_ * g_ * m1_;
    }
}

double Svf::b2() const noexcept { return kind_ == BiquadKind::bandpass ? -b0() : b0(); }

double Svf::magnitude(double freq_hz) const noexcept {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq_hz / sample_rate_);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0() + b1() * z1 + b2() * z2) / (1.0 + a1() * z1 + a2() * z2));
}

}  // namespace tessaphon
