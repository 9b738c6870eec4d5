// Arpeggiator: expands the held-note pool into a play order and schedules
// its steps ahead of the audio.
#pragma once

#include <string_view>

#include "clock/clock_state.h"
#include "clock/note_actions.h"

namespace tessaphon {

// Settings read from the patch once per block.
struct ArpSettings {
    double bpm = 120.0;
    std::string_view division = "1/16";
    double swing = 50.0;  // percent; 50 straight
    double gate = 50.0;   // percent of a step
    double rel_s = 0.3;
    std::string_view mode = "up";
    int octaves = 1;
};

// Modes "up" (also "random" and unknown), "down", "updown", "order".
void arp_build_seq(std::string_view mode, int octaves, const ClockState::NoteList& pool,
                   FixedList<std::uint8_t, ClockState::kArpSeqCapacity>& out) noexcept;

// Plays every step that starts before t0 + 0.12 s. With an empty pool the
// next step moves to t0 + 0.03 s and the counters reset. Audio thread.
void arp_schedule(ClockState& cs, const ArpSettings& s, double t0, NoteActions& out) noexcept;

// Halting at `now`: the steps already scheduled to start at or after `now` (the look-ahead's
// few) are taken back from the counters, which then name the first step not heard.
void arp_take_back_unplayed(ClockState& cs, const ArpSettings& s, double now) noexcept;

}  // namespace tessaphon
