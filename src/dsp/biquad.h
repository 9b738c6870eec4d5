// Second-order IIR filter (direct form I, 64-bit) with cookbook low-pass, high-pass and band-pass.
#pragma once

#include <cstdint>

namespace tessaphon {

enum class BiquadKind : std::uint8_t { lowpass = 0, highpass = 1, bandpass = 2 };

class Biquad {
public:
    // Values below this magnitude are flushed to 0 by tick_flush (keeps idle voices out of denormals).
    static constexpr double kFlush = 1e-24;

    explicit Biquad(double sample_rate = 48000.0, BiquadKind kind = BiquadKind::lowpass) noexcept
        : sample_rate_(sample_rate), kind_(kind) {}

    // Recompute the coefficients for the current kind; the history stays.
    // freq in Hz (clamped to 0..Nyquist, non-finite -> Nyquist). For low-pass and high-pass q is a
    // resonance in dB; for band-pass it is a plain quality factor.
    void set(double freq_hz, double q) noexcept;

    // Change the kind and recompute in one call.
    void set(BiquadKind kind, double freq_hz, double q) noexcept {
        kind_ = kind;
        set(freq_hz, q);
    }

    // Set normalised coefficients directly (a0 already divided out).
    void set_coefficients(double b0, double b1, double b2, double a1, double a2) noexcept {
        b0_ = b0; b1_ = b1; b2_ = b2; a1_ = a1; a2_ = a2;
    }

    // Take another filter's kind and coefficients (a second channel of the same design); history stays.
    void copy_coefficients(const Biquad& other) noexcept {
        kind_ = other.kind_;
        set_coefficients(other.b0_, other.b1_, other.b2_, other.a1_, other.a2_);
    }

    // audio thread: plain direct form I.
    double tick(double x) noexcept {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_; x1_ = x;
        y2_ = y1_; y1_ = y;
        return y;
    }

    // audio thread: direct form I with tiny outputs flushed to exactly 0 before they are stored.
    double tick_flush(double x) noexcept {
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        if (y < kFlush && y > -kFlush) y = 0.0;
        x2_ = x1_; x1_ = x;
        y2_ = y1_; y1_ = y;
        return y;
    }

    void clear() noexcept { x1_ = x2_ = y1_ = y2_ = 0.0; }

    // Magnitude of the current response at freq_hz (design-time checks and tests).
    double magnitude(double freq_hz) const noexcept;

    BiquadKind kind() const noexcept { return kind_; }
    void set_kind(BiquadKind kind) noexcept { kind_ = kind; }
    double sample_rate() const noexcept { return sample_rate_; }

    double b0() const noexcept { return b0_; }
    double b1() const noexcept { return b1_; }
    double b2() const noexcept { return b2_; }
    double a1() const noexcept { return a1_; }
    double a2() const noexcept { return a2_; }

private:
    double sample_rate_;
    BiquadKind kind_;
    // Identity until set() runs.
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

}  // namespace tessaphon
