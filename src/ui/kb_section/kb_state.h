// What the keyboard and performance section keeps between frames.
#pragma once

#include <optional>
#include <string>

#include "clock/note_player.h"
#include "ui/desktop/desktop.h"

namespace tessaphon::ui {

// The step being dragged: its index, the pointer's y (points) and the note when it started.
struct StepDrag {
    int step = 0;
    float start_y = 0.f;
    int start_note = 0;
};

struct KbState {
    NotePlayer play;  // octave, typing keys, held notes, last note, demo riff
    bool hold_on = false, mic_on = false, freeze_on = false, help_open = false;
    std::string mic_msg;
    std::optional<StepDrag> drag;
    std::optional<int> mouse_note;  // on-screen key under the held pointer
    Desktop desktop;                // reveal and save-a-copy helpers
    float card_top = 0.f;           // top of the keyboard card last frame (pixels): the help text floats above it
};

}  // namespace tessaphon::ui
