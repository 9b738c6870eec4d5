// Tilt EQ for one channel: a low shelf at 250 Hz and a high shelf at 2500 Hz in opposite directions.
#pragma once

#include "dsp/biquad.h"

namespace tessaphon {

struct Tilt {
    explicit Tilt(double sample_rate = 48000.0) noexcept : low(sample_rate), high(sample_rate) {}
    // tilt_db: the patch's `tilt`; low shelf A = 10^(-t/40), high shelf A = 10^(t/40).
    // Coefficients change at once; history is kept.
    void set(double tilt_db) noexcept;
    double tick(double x) noexcept { return high.tick(low.tick(x)); }

    Biquad low, high;  // cookbook shelving sections (slope 1)
};

}  // namespace tessaphon
