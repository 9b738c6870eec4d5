// The control table: every on-screen patch parameter with its section, label, range or
// options, reset value, display format, response curve and help text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "state/catalogue.h"
#include "state/fmt.h"
#include "ui/panels/knob_curve.h"

namespace tessaphon::ui {

enum class KnobVariant : std::uint8_t { continuous, choice };

// One row. Ranges, resets and option values come from the parameter catalogue, so a
// double-click on a knob restores the default patch value and a choice offers exactly
// the accepted values. Continuous fields are zero/false on choice rows and vice versa.
struct KnobSpec {
    std::string_view section;  // panel or place the control belongs to
    std::string_view key;      // patch parameter key
    std::string_view label;    // upper-case label drawn with the control
    KnobVariant variant = KnobVariant::continuous;
    // Continuous rows.
    std::string_view help;     // also the control's accessible label
    double lo = 0.0, hi = 0.0; // values are clamped to [lo, hi]
    double reset = 0.0;        // restored by a double-click
    std::uint8_t fmt = 0;      // display kind 0..9 (FmtKind)
    Curve curve = Curve::linear;
    bool bipolar = false;      // value arc starts at 0 instead of at lo
    bool compact = false;      // compact knob size (dial 40, column 52) instead of 52/64
    // Choice rows: option values (numbers or strings) and what the selector shows, same order.
    std::vector<PVal> options;
    std::vector<std::string_view> option_labels;
    Key id = Key::mode;        // the catalogue key named by `key`

    bool is_continuous() const noexcept { return variant == KnobVariant::continuous; }
    bool is_choice() const noexcept { return variant == KnobVariant::choice; }
    FmtKind fmt_kind() const noexcept { return static_cast<FmtKind>(fmt); }
};

inline constexpr std::size_t kKnobSpecCount = 84;

// All rows in table order (drawing order inside a section).
std::span<const KnobSpec> knob_specs();
// The rows of one section, in drawing order; empty for an unknown section.
std::span<const KnobSpec> section_specs(std::string_view section);

// The first row with that key, of either variant, or null.
const KnobSpec* knob_spec(std::string_view key);
// The continuous row with that key, or null; choice rows are never returned.
const KnobSpec* knob_spec_ext(std::string_view key);
// The choice row with that key, or null; continuous rows are never returned.
const KnobSpec* choice_spec(std::string_view key);

// Index of a value among a choice row's options (a number matches a numeric option
// exactly, a string a string option), or none.
std::optional<std::size_t> option_index(const KnobSpec& spec, const PVal& value);
// The numeric option nearest to x (the earlier one on a tie); none when the row has no
// numeric options.
std::optional<double> nearest_num_option(const KnobSpec& spec, double x);

// Curve mappings of a continuous row (see knob_curve.h).
inline double knob_norm(const KnobSpec& s, double x) noexcept { return curve_norm(s.curve, s.lo, s.hi, x); }
inline double knob_value(const KnobSpec& s, double p) noexcept { return curve_value(s.curve, s.lo, s.hi, p); }
inline double knob_cc_value(const KnobSpec& s, std::uint8_t v) noexcept {
    return curve_cc_value(s.curve, s.lo, s.hi, v);
}

}  // namespace tessaphon::ui
