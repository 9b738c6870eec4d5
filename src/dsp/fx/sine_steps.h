// sin(a), sin(a + w), sin(a + 2w), ... by rotating a unit phasor: two libm calls per block instead
// of one per sample. Over a 128-sample block the rotation drifts from the exact sine by about 1e-14.
#pragma once

#include <cmath>

namespace tessaphon {

class SineSteps {
public:
    // start: phase in radians of the first value; step: radians per value.
    void begin(double start, double step) noexcept {
        sin_ = std::sin(start);
        cos_ = std::cos(start);
        step_sin_ = std::sin(step);
        step_cos_ = std::cos(step);
    }
    // The current value; then the phasor moves on one step. audio thread
    double next() noexcept {
        const double out = sin_;
        const double s = sin_ * step_cos_ + cos_ * step_sin_;
        cos_ = cos_ * step_cos_ - sin_ * step_sin_;
        sin_ = s;
        return out;
    }

private:
    double sin_ = 0.0, cos_ = 1.0, step_sin_ = 0.0, step_cos_ = 1.0;
};

}  // namespace tessaphon
