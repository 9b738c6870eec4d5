// Division tables for the clock.
#include "clock/divisions.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

// Turns division names and a tempo into step lengths, LFO rates and delay times. Names are matched
// exactly: an unknown one counts as a sixteenth for steps but gives nullopt for LFO and delay
// sync, which lets a caller fall back to an unsynced value.
double step_beats(std::string_view d) noexcept {
    if (d == "1/4") return 1.0;
    if (d == "1/8") return 0.5;
    if (d == "1/8T") return 1.0 / 3.0;
    if (d == "1/16") return 0.25;
    if (d == "1/16T") return 1.0 / 6.0;
    if (d == "1/32") return 0.125;
    return 0.25;
}

double step_dur_secs(std::string_view division, double bpm) noexcept {
    return step_beats(division) * 60.0 / std::max(bpm, 0.000001);
}

std::optional<double> lfo_sync_hz_for(std::string_view d, double bpm) noexcept {
    // A whole note is four beats, or 240 / bpm seconds, so at 120 BPM "1/1" gives 0.5 Hz.
    if (d == "1/1") return bpm / 240.0;
    if (d == "1/2") return bpm / 120.0;
    if (d == "1/4") return bpm / 60.0;
    if (d == "1/8") return bpm / 30.0;
    if (d == "1/16") return bpm / 15.0;
    return std::nullopt;
}

std::optional<double> dly_sync_sec_for(std::string_view d, double bpm) noexcept {
    double beats = 0.0;
    if (d == "1/4") beats = 1.0;
    else if (d == "1/8") beats = 0.5;
    else if (d == "1/8.") beats = 0.75;
    else if (d == "1/8T") beats = 1.0 / 3.0;
    else if (d == "1/16") beats = 0.25;
    else return std::nullopt;
    // std::max would pass a NaN tempo through; treat it as the smallest tempo.
    const double b = std::isnan(bpm) ? 0.000001 : std::max(bpm, 0.000001);
    // At 20 BPM "1/4" would last 3 s and is held at 2.
    return std::clamp(beats * 60.0 / b, 0.03, 2.0);
}

}  // namespace tessaphon
