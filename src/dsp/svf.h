// Trapezoidal state-variable filter with the cookbook low-pass, high-pass and band-pass responses,
// built for the voice filter: its coefficients may jump every block without pumping energy in.
#pragma once

#include <cmath>

#include "dsp/biquad.h"

namespace tessaphon {

// For fixed settings the response equals Biquad's design for the same kind, cutoff and q
// (both are the bilinear transform of one analogue prototype, pre-warped at the cutoff).
// Unlike a direct-form biquad its state is the two integrators' charge, which stays bounded
// when the cutoff or resonance changes abruptly, so heavy modulation cannot blow it up.
class Svf {
public:
    // Values below this magnitude are flushed to 0 by tick_flush (keeps idle voices out of denormals).
    static constexpr double kFlush = 1e-24;
    // Highest cutoff as a fraction of the sample rate: near Nyquist the design degenerates
    // (tan -> infinity), and above 20 kHz nothing audible is lost at 44.1 kHz or more.
    static constexpr double kMaxCutoffRatio = 0.45;

    explicit Svf(double sample_rate = 48000.0, BiquadKind kind = BiquadKind::lowpass) noexcept
        : sample_rate_(sample_rate), kind_(kind) {
        set(kMaxCutoffRatio * sample_rate, 0.0);
    }

    // Recompute the coefficients for the current kind; the state stays. freq in Hz (clamped to
    // 0..kMaxCutoffRatio x rate, non-finite -> the top). For low-pass and high-pass q is a
    // resonance in dB; for band-pass it is a plain quality factor (constant 0 dB peak).
    void set(double freq_hz, double q) noexcept;

    void set(BiquadKind kind, double freq_hz, double q) noexcept {
        kind_ = kind;
        set(freq_hz, q);
    }

    // Take another filter's kind and coefficients (a second channel of the same design); state stays.
    void copy_coefficients(const Svf& other) noexcept {
        kind_ = other.kind_;
        g_ = other.g_; k_ = other.k_;
        m1_ = other.m1_; m2_ = other.m2_; m3_ = other.m3_;
        mix_x_ = other.mix_x_; mix_band_ = other.mix_band_; mix_low_ = other.mix_low_;
    }

    // audio thread: one sample, with tiny states and outputs flushed to exactly 0.
    double tick_flush(double x) noexcept {
        const double v3 = x - ic2_;
        const double band = m1_ * ic1_ + m2_ * v3;
        const double low = ic2_ + m2_ * ic1_ + m3_ * v3;
        ic1_ = 2.0 * band - ic1_;
        ic2_ = 2.0 * low - ic2_;
        if (std::fabs(ic1_) < kFlush) ic1_ = 0.0;
        if (std::fabs(ic2_) < kFlush) ic2_ = 0.0;
        double y = mix_x_ * x + mix_band_ * band + mix_low_ * low;
        if (y < kFlush && y > -kFlush) y = 0.0;
        return y;
    }

    void clear() noexcept { ic1_ = ic2_ = 0.0; }

    // The tick's coefficients and state, for code that runs the same recursion over whole blocks.
    struct Design {
        double m1, m2, m3;
        double mix_x, mix_band, mix_low;
    };
    Design design() const noexcept { return Design{m1_, m2_, m3_, mix_x_, mix_band_, mix_low_}; }
    double state1() const noexcept { return ic1_; }
    double state2() const noexcept { return ic2_; }
    void set_state(double ic1, double ic2) noexcept {
        ic1_ = ic1;
        ic2_ = ic2;
    }
    // False once the state holds an infinity or NaN (the caller then clears it).
    bool state_finite() const noexcept { return std::isfinite(ic1_) && std::isfinite(ic2_); }

    BiquadKind kind() const noexcept { return kind_; }
    void set_kind(BiquadKind kind) noexcept { kind_ = kind; }
    double sample_rate() const noexcept { return sample_rate_; }

    // The equivalent normalised direct-form coefficients (a0 = 1), for responses and tests.
    double b0() const noexcept;
    double b1() const noexcept;
    double b2() const noexcept;
    double a1() const noexcept { return 2.0 * (g_ * g_ - 1.0) * m1_; }
    double a2() const noexcept { return (1.0 - k_ * g_ + g_ * g_) * m1_; }
    // Magnitude of the current response at freq_hz.
    double magnitude(double freq_hz) const noexcept;

private:
    double sample_rate_;
    BiquadKind kind_;
    double g_ = 1.0;  // tan(pi f / rate)
    double k_ = 1.0;  // 1 / Q
    double m1_ = 0.0, m2_ = 0.0, m3_ = 0.0;
    double mix_x_ = 0.0, mix_band_ = 0.0, mix_low_ = 1.0;
    double ic1_ = 0.0, ic2_ = 0.0;  // integrator states
};

}  // namespace tessaphon
