// The explainer's three rows for the current patch, and the note and clock it follows from frame to frame.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "tuning/tuning_table.h"
#include "state/catalogue.h"

namespace tessaphon {

// Periods of f0 to show for a rate m in Hz: two cycles of m, 8..80 periods,
// and never more than 70 cycles of m.
double window_for_rate(double f0, double m) noexcept;

struct ExplainerRow {
    std::string label;
    std::uint8_t accent = 0;                // index into the palette's accents
    std::function<double(double)> fn;       // value for t in [0, 1]
    std::function<double(double)> envelope; // empty, or drawn dashed as +g and -g
};

// Rows 1..3 (top to bottom) for the patch's mode; offset advances slowly with time.
std::array<ExplainerRow, 3> explainer_rows(const P& patch, double f0, double offset);

// The note the explainer shows and its drifting time offset, kept by the window thread.
struct ExplainerFollow {
    std::bitset<128> prev_held;
    int note = 60;
    bool seen = false;
    double offset = 0.0;
    double prev_time = -1.0;

    // Once per frame: the held notes and the frame time in seconds.
    void update(const std::bitset<128>& held, double now) noexcept;
    // The frequency of the last newly pressed note under the tuning (12-TET without one: 440 x
    // 2^((n - 69)/12)); before any, middle C (261.63 Hz in 12-TET).
    double f0(const TuningTable* tuning = nullptr) const noexcept;
};

}  // namespace tessaphon
