// The tuning table: lookups between keys and the single-key change.
#include "tuning/tuning_table.h"

#include <cmath>

namespace tessaphon {

TuningTable TuningTable::equal_tempered() noexcept {
    TuningTable t;
    for (std::size_t k = 0; k < kMidiKeys; ++k) t.key_hz[k] = equal_tempered_hz(static_cast<double>(k));
    return t;
}

// The tolerance is relative, one part in 1e9 at any pitch. An unmapped key has ratio 0, so a table
// with one never counts as equal tempered.
bool TuningTable::is_equal_tempered() const noexcept {
    for (std::size_t k = 0; k < kMidiKeys; ++k)
        if (std::fabs(key_hz[k] / equal_tempered_hz(static_cast<double>(k)) - 1.0) > 1e-9) return false;
    return true;
}

double TuningTable::hz(double note) const noexcept {
    if (!std::isfinite(note)) return 0.0;
    if (note <= 0.0) return key_hz[0] > 0.0 ? key_hz[0] * std::exp2(note / 12.0) : 0.0;
    // Taking 127 and above here keeps k + 1 within the table below.
    if (note >= 127.0) return key_hz[127] > 0.0 ? key_hz[127] * std::exp2((note - 127.0) / 12.0) : 0.0;
    const double lower = std::floor(note);
    const auto k = static_cast<std::size_t>(lower);
    const double frac = note - lower;
    const double a = key_hz[k];
    if (frac == 0.0) return a;
    const double b = key_hz[k + 1];
    // A fraction next to an unmapped key bends from the mapped neighbour in 12-TET.
    if (a <= 0.0 && b <= 0.0) return 0.0;
    // With frac 0.25 the mapped upper key is lowered by 0.75 of a semitone.
    if (a <= 0.0) return b * std::exp2((frac - 1.0) / 12.0);
    if (b <= 0.0) return a * std::exp2(frac / 12.0);
    // Equal ratios make equal cents: halfway between 440 and 880 Hz gives about 622.3, not 660.
    return a * std::pow(b / a, frac);
}

bool TuningTable::set_key(int key, double value) noexcept {
    // The negated range test also refuses NaN; 0 is refused too, so this call cannot unmap a key.
    if (key < 0 || key >= 128 || !(value >= 1.0 && value <= 20000.0)) return false;
    key_hz[static_cast<std::size_t>(key)] = value;
    return true;
}

}  // namespace tessaphon
