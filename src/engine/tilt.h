// Tilt EQ for one channel: a low shelf at 250 Hz and a high shelf at 2500 Hz in opposite directions.
#pragma once

namespace tessaphon {

struct ShelfSection {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised by a0
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(bool high, double freq_hz, double gain_a, double sample_rate) noexcept;
    double tick(double x) noexcept {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }
    // Magnitude response at freq_hz (for tests and displays).
    double magnitude(double freq_hz, double sample_rate) const noexcept;
};

struct Tilt {
    ShelfSection low, high;
    // tilt_db: the patch's `tilt`; low shelf A = 10^(-t/40), high shelf A = 10^(t/40).
    // Coefficients change at once; history is kept.
    void set(double tilt_db, double sample_rate) noexcept;
    double tick(double x) noexcept { return high.tick(low.tick(x)); }
};

}  // namespace tessaphon
