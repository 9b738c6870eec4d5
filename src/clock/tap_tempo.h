// Tap tempo: the median of the last few tap intervals, robust to one stray tap.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tessaphon {

inline constexpr std::size_t kMaxTaps = 5;
inline constexpr double kTapResetMs = 2000.0;  // a longer pause starts a new measurement

// Appends a tap at `now_ms`: first forgets every tap when the newest is more than two
// seconds old, and keeps at most the five newest.
void record_tap(std::vector<double>& taps_ms, double now_ms);

// 60000 / median interval, rounded half away from zero, clamped to 40..240 BPM;
// none with fewer than two taps.
std::optional<int> tap_bpm(std::span<const double> taps_ms);

}  // namespace tessaphon
