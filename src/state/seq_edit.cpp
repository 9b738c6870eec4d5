// Step-pattern edits from the sequencer strip.
#include "state/seq_edit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaphon {

// Computes new step patterns and dragged notes without touching a patch; storing the result is
// left to the caller. The random line advances the caller's engine, so its draws for note, gate,
// accent, slide and ratchet depend on their order.
SeqPattern seq_random_line(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr std::array<int, 7> kFavourites = {0, 0, 0, 12, 7, 3, -12};
    SeqPattern steps{};
    for (SeqStep& step : steps) {
        if (unit(rng) < 0.85) {
            step.note = static_cast<std::int8_t>(kFavourites[std::uniform_int_distribution<std::size_t>(0, 6)(rng)]);
        } else {
            // Rounds to whole semitones from -12 to 12; the two end notes get half the odds of the
            // others.
            step.note = static_cast<std::int8_t>(std::floor(24.0 * unit(rng) - 12.0 + 0.5));
        }
        step.gate = unit(rng) < 0.7;
        step.accent = unit(rng) < 0.15;
        step.slide = unit(rng) < 0.2;
        step.ratchet = unit(rng) < 0.1 ? 2 : 1;
    }
    return steps;
}

SeqPattern seq_cleared_line() {
    SeqPattern steps{};
    for (SeqStep& step : steps) step = SeqStep{true, false, false, 0, 1};
    return steps;
}

std::int8_t step_drag_note(int start_note, double start_y, double pointer_y) noexcept {
    // Truncation works alike both ways: 7 points up gives 1, 3 points down gives 0.
    double moved = std::trunc((start_y - pointer_y) * 0.25);
    if (!std::isfinite(moved)) moved = 0.0;
    // The start note is clamped too, so a step stored at 20 lands on 12 even without movement.
    const double note = std::clamp(static_cast<double>(start_note) + moved, double(-kSeqEditRange), double(kSeqEditRange));
    return static_cast<std::int8_t>(note);
}

}  // namespace tessaphon
