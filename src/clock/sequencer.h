// 16-step sequencer: slides tie one voice across steps, accents hit harder
// and kick the filter, ratchets split a step into two hits.
#pragma once

#include <string_view>

#include "clock/clock_state.h"
#include "clock/note_actions.h"

namespace tessaphon {

struct SeqSettings {
    double bpm = 120.0;
    std::string_view division = "1/16";
    double gate = 60.0;  // percent of a step; 0 means 60
    double rel_s = 0.3;
    double length = 16.0;  // rounds to 8 for an 8-step loop, else 16
};

// Plays every step that starts before t0 + 0.12 s from cs.pattern, rooted at
// cs.seq_root. Starts, releases and slide retunes go to `out` in the order
// they must run, accent kicks to the operation queue, the step played to the
// step-mark ring. Audio thread.
void seq_schedule(ClockState& cs, const SeqSettings& s, double t0, NoteActions& out) noexcept;

// Halting at `now`: the step shown becomes the last one that started before `now`, and the
// steps scheduled at or after it are taken back from the count, which then names the first
// step not heard. The step-mark ring is emptied.
void seq_take_back_unplayed(ClockState& cs, double now) noexcept;

}  // namespace tessaphon
