// Cookbook coefficient design for Biquad.
#include "dsp/biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tessaphon {

// Designs the filter's coefficients and evaluates the response they give. They are stored already
// divided by a0 = 1 + alpha, so the tick methods and magnitude can take the leading feedback
// coefficient as 1.
void Biquad::set(double freq_hz, double q) noexcept {
    const double nyquist = sample_rate_ * 0.5;
    const double f = std::isfinite(freq_hz) ? std::clamp(freq_hz, 0.0, nyquist) : nyquist;
    const double w = 2.0 * std::numbers::pi * f / sample_rate_;
    const double sn = std::sin(w);
    const double cs = std::cos(w);
    // Band-pass takes a plain Q; low-/high-pass take a resonance in dB. The floor keeps alpha finite.
    const double big_q = kind_ == BiquadKind::bandpass ? std::max(q, 0.0001)
                                                       : std::max(std::pow(10.0, q / 20.0), 0.0001);
    // A resonance of 0 dB means Q = 1 and 20 dB means Q = 10; a higher Q gives a smaller alpha and
    // a sharper peak.
    const double alpha = sn / (2.0 * big_q);
    const double n = 1.0 / (1.0 + alpha);
    switch (kind_) {
        case BiquadKind::highpass:
            b0_ = (1.0 + cs) * 0.5 * n;
            b1_ = -(1.0 + cs) * n;
            b2_ = b0_;
            break;
        case BiquadKind::bandpass:  // constant 0 dB peak
            b0_ = alpha * n;
            b1_ = 0.0;
            b2_ = -alpha * n;
            break;
        case BiquadKind::lowpass:
        default:
            b0_ = (1.0 - cs) * 0.5 * n;
            b1_ = (1.0 - cs) * n;
            b2_ = b0_;
            break;
    }
    // The feedback terms are the same for all three kinds; only the b terms above differ.
    a1_ = -2.0 * cs * n;
    a2_ = (1.0 - alpha) * n;
}

double Biquad::magnitude(double freq_hz) const noexcept {
    // This is one sample of delay at freq_hz, a point on the unit circle, so the history plays no
    // part.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq_hz / sample_rate_);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0_ + b1_ * z1 + b2_ * z2) / (1.0 + a1_ * z1 + a2_ * z2));
}

}  // namespace tessaphon
