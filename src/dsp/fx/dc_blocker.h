// DC blocker: a one-pole, one-zero high-pass at 1.5 Hz that keeps a constant offset off the output.
// Voices with uneven waves, feedback or ring modulation can carry DC; nothing the ear hears lies
// that low. At 20 Hz one blocker takes 0.025 dB (a 4.3 degree phase lead); the master chain runs
// one before the limiter and one after it, 0.05 dB together.
#pragma once

#include <cmath>
#include <numbers>

namespace tessaphon {

class DcBlocker {
public:
    static constexpr double kCornerHz = 1.5;

    explicit DcBlocker(double sample_rate = 48000.0) noexcept
        : pole_(std::exp(-2.0 * std::numbers::pi * kCornerHz / sample_rate)) {}

    // audio thread: y[n] = x[n] - x[n-1] + pole * y[n-1]. A decaying state is flushed to 0 long
    // before it turns subnormal.
    double tick(double x) noexcept {
        double y = x - x1_ + pole_ * y1_;
        if (std::fabs(y) < 1e-20) y = 0.0;
        x1_ = x;
        y1_ = y;
        return y;
    }

    void clear() noexcept { x1_ = y1_ = 0.0; }
    double pole() const noexcept { return pole_; }

private:
    double pole_;
    double x1_ = 0.0;
    double y1_ = 0.0;
};

}  // namespace tessaphon
