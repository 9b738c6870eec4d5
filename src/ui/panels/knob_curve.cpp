// Response curves between knob travel and parameter value.
#include "ui/panels/knob_curve.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::ui {
namespace {

// Converts between a parameter's value and a knob's travel, each case in curve_norm undoing the
// formula of the same case in curve_value. Both pass the position through unit, which turns NaN
// and infinities into 0, so an empty range (lo equal to hi) gives position 0. curve_cc_value
// scales its byte and leaves the rest to curve_value.
double unit(double p) noexcept { return std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0; }

}  // namespace

double curve_norm(Curve curve, double lo, double hi, double x) noexcept {
    double p = 0.0;
    switch (curve) {
        case Curve::linear: p = (x - lo) / (hi - lo); break;
        case Curve::exponential: p = std::log(x / lo) / std::log(hi / lo); break;
        // The max keeps sqrt away from a negative argument; a quarter of the range gives p = 0.5.
        case Curve::squared: p = std::sqrt(std::max((x - lo) / (hi - lo), 0.0)); break;
    }
    return unit(p);
}

double curve_value(Curve curve, double lo, double hi, double p) noexcept {
    p = unit(p);
    double x = lo;
    switch (curve) {
        case Curve::linear: x = lo + p * (hi - lo); break;
        case Curve::exponential: x = lo * std::pow(hi / lo, p); break;
        case Curve::squared: x = lo + p * p * (hi - lo); break;
    }
    // Rounding in pow can step a hair past either end.
    return std::clamp(x, std::min(lo, hi), std::max(lo, hi));
}

double curve_cc_value(Curve curve, double lo, double hi, std::uint8_t v) noexcept {
    return curve_value(curve, lo, hi, std::min(v / 127.0, 1.0));
}

}  // namespace tessaphon::ui
