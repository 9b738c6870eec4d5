// Tap tempo.
#include "clock/tap_tempo.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

// Keeps a short list of tap times and derives a tempo from the gaps between neighbours. The caller
// owns the list; recording changes it, while tap_bpm only reads it.
void record_tap(std::vector<double>& taps_ms, double now_ms) {
    if (!taps_ms.empty() && now_ms - taps_ms.back() > kTapResetMs) taps_ms.clear();
    // Trims to four, leaving room for the new tap.
    if (taps_ms.size() >= kMaxTaps) taps_ms.erase(taps_ms.begin(), taps_ms.end() - (kMaxTaps - 1));
    taps_ms.push_back(now_ms);
}

std::optional<int> tap_bpm(std::span<const double> taps_ms) {
    if (taps_ms.size() < 2) return std::nullopt;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < taps_ms.size(); ++i) intervals.push_back(taps_ms[i] - taps_ms[i - 1]);
    // Taps at 0, 500, 1000 and 1800 ms give gaps 500, 500, 800; the median 500 yields 120 BPM.
    std::sort(intervals.begin(), intervals.end());
    const std::size_t mid = intervals.size() / 2;
    const double median =
        intervals.size() % 2 == 1 ? intervals[mid] : (intervals[mid - 1] + intervals[mid]) / 2.0;
    // Zero or negative intervals (a clock that stood still) mean "as fast as allowed".
    const double bpm = median > 0.0 ? std::round(60000.0 / median) : 240.0;
    return static_cast<int>(std::clamp(bpm, 40.0, 240.0));
}

}  // namespace tessaphon
