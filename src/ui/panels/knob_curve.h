// Response curves: how a knob's normalised travel (0..1) maps to a parameter value and back.
#pragma once

#include <cstdint>

namespace tessaphon::ui {

// The curve codes of the control table.
enum class Curve : std::uint8_t {
    linear = 0,       // equal travel, equal change
    exponential = 1,  // equal travel, equal ratio (frequencies and times); needs lo > 0
    squared = 2,      // fine control near lo (short glide times)
};

// Position of value x on [lo, hi]: clamped to 0..1; a non-finite result counts as 0.
double curve_norm(Curve curve, double lo, double hi, double x) noexcept;
// Value at position p (clamped to 0..1, non-finite counts as 0), clamped to [lo, hi].
double curve_value(Curve curve, double lo, double hi, double p) noexcept;
// Value of a MIDI controller position v (0..127): t = min(v / 127, 1) through the curve.
double curve_cc_value(Curve curve, double lo, double hi, std::uint8_t v) noexcept;

}  // namespace tessaphon::ui
