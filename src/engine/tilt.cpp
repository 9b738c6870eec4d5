// Cookbook shelving sections (shelf slope 1) for the tilt EQ.
#include "engine/tilt.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace tessaphon {

void ShelfSection::set(bool high, double freq_hz, double gain_a, double sample_rate) noexcept {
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
    b0 = nb0 / na0; b1 = nb1 / na0; b2 = nb2 / na0;
    a1 = na1 / na0; a2 = na2 / na0;
}

double ShelfSection::magnitude(double freq_hz, double sample_rate) const noexcept {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq_hz / sample_rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

void Tilt::set(double tilt_db, double sample_rate) noexcept {
    low.set(false, 250.0, std::pow(10.0, -tilt_db / 40.0), sample_rate);
    high.set(true, 2500.0, std::pow(10.0, tilt_db / 40.0), sample_rate);
}

}  // namespace tessaphon
