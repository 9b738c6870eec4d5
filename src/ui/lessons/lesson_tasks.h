// Checked tasks: the lesson steps that ask the learner to do something, and how each one knows
// it is done. A task compares the patch as the step left it with the patch now, so the step's
// own settings never count; only an edit by the learner (or a note they hold) can finish it.
#pragma once

#include <cstddef>
#include <string_view>

#include "state/catalogue.h"

namespace tessaphon::ui {

struct TaskInput {
    const P& start;       // the patch right after the step was shown
    const P& now;         // the patch this frame
    int held_notes = 0;   // notes the learner holds (keys, on-screen keys, MIDI)
    bool arp_on = false;
};

struct StepTask {
    std::string_view prompt;  // "YOUR TURN: ..." while it waits
    std::string_view done;    // said once it is done
    bool (*check)(const TaskInput&) = nullptr;
};

// The task of a lesson step (both from 0), or null for a step that only shows and tells.
const StepTask* step_task(std::size_t lesson, std::size_t step) noexcept;

// The computer key that plays `note` at the keyboard's current octave ('A' .. '\''), or 0 when
// the note is outside the typing keys' range.
char typing_key_for(int note, int low_note) noexcept;

}  // namespace tessaphon::ui
