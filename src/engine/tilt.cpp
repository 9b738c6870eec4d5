// Cookbook shelving sections (shelf slope 1) for the tilt EQ.
#include "engine/tilt.h"

#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {

// Computes the biquad coefficients for a low or a high shelf and divides them all by na0, so the
// filter runs with a leading feedback coefficient of 1. The sample rate comes from the filter
// itself, which must therefore hold it before Tilt::set runs. Both shelves pass through here with
// inverse gains.
void set_shelf(Biquad& f, bool high, double freq_hz, double gain_a) noexcept {
    const double sample_rate = f.sample_rate();
    const double w = 2.0 * std::numbers::pi * freq_hz / sample_rate;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);  // slope 1
    const double a = gain_a;
    const double sa2 = 2.0 * std::sqrt(a) * alpha;
    double nb0, nb1, nb2, na0, na1, na2;
    if (high) {
        nb0 = a * ((a + 1) + (a - 1) * cw + sa2);
        nb1 = -2 * a * ((a - 1) + (a + 1) * cw);
        nb2 = a * ((a + 1) + (a - 1) * cw - sa2);
        na0 = (a + 1) - (a - 1) * cw + sa2;
        na1 = 2 * ((a - 1) - (a + 1) * cw);
        na2 = (a + 1) - (a - 1) * cw - sa2;
    } else {
        nb0 = a * ((a + 1) - (a - 1) * cw + sa2);
        nb1 = 2 * a * ((a - 1) - (a + 1) * cw);
        nb2 = a * ((a + 1) - (a - 1) * cw - sa2);
        na0 = (a + 1) + (a - 1) * cw + sa2;
        na1 = -2 * ((a - 1) + (a + 1) * cw);
        na2 = (a + 1) + (a - 1) * cw - sa2;
    }
    f.set_coefficients(nb0 / na0, nb1 / na0, nb2 / na0, na1 / na0, na2 / na0);
}

}  // namespace

void Tilt::set(double tilt_db) noexcept {
    // The shelf gain is gain_a squared, hence 40 and not 20: a tilt of 6 gives about 0.708 here
    // and 1.413 below, so lows drop 6 dB and highs rise 6 dB.
    set_shelf(low, false, 250.0, std::pow(10.0, -tilt_db / 40.0));
    set_shelf(high, true, 2500.0, std::pow(10.0, tilt_db / 40.0));
}

}  // namespace tessaphon
