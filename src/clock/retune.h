// Per-voice operations carried by the clock's queue: sequencer slide retune,
// accent filter kick and operator level drift. Audio thread.
#pragma once

#include <array>
#include <cmath>

#include "dsp/voice/voice.h"
#include "state/catalogue.h"

namespace tessaphon {

// Where a Param is heading: its value after the last scheduled event.
double final_value(const Param& param) noexcept;
// The frequency the voice is heading for (end of any glide in progress).
inline double target_freq(const Voice& v) noexcept { return final_value(v.freq); }

// Glides the voice (and a ratio-tracked AM rate) to key `note`, sounding at `hz`, over `glide` s from t.
void retune_voice(Voice& v, const P& patch, float note, double hz, double t, double glide) noexcept;

// Short filter-envelope spike at t that falls back to the sustain target.
void accent_kick(double t, Voice& v, const P& patch) noexcept;

// Operator 1..4 levels = patch level + offset (clamped 0..100) at t, for the operators the
// voice's routing uses; in mode "am" its non-carriers stay at 0. Releasing voices are left alone.
void drift_apply_voice(Voice& v, const P& patch, const std::array<double, 4>& offsets, double t) noexcept;

}  // namespace tessaphon
