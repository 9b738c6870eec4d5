// Edits of the step pattern made from the sequencer strip: the random acid line,
// the cleared line and the note of a dragged step.
#pragma once

#include <random>

#include "state/seq_pattern.h"

namespace tessaphon {

inline constexpr int kSeqEditRange = 12;  // semitones either way reachable by dragging a step

// Each step: mostly the root, octaves, fifth or minor third, else anything within an
// octave either way; gate 70 %, accent 15 %, slide 20 %, ratchet 10 %.
SeqPattern seq_random_line(std::mt19937_64& rng);
// Every step sounding the root: gate on, no accent, no slide, ratchet 1.
SeqPattern seq_cleared_line();
// One semitone per 4 points of upward pointer travel (screen y grows downward),
// clamped to -12..12.
std::int8_t step_drag_note(int start_note, double start_y, double pointer_y) noexcept;

}  // namespace tessaphon
