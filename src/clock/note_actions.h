// Note starts and releases planned by the arpeggiator and sequencer within
// one look-ahead window; the engine carries them out in order with
// note_on / release_tag.
#pragma once

#include <cstdint>

#include "rt/fixed_list.h"

namespace tessaphon {

struct NoteAction {
    // Retune: a tied sequencer note slides to `note` over `rel_s` seconds. It
    // travels here rather than through the operation queue because the tie's
    // own release, scheduled in the same step, marks the voice releasing
    // before queued operations run, and releasing voices are not retuned.
    enum class Kind : std::uint8_t { Start, Release, Retune };
    Kind kind = Kind::Start;
    std::uint64_t tag = 0;
    float note = 0.0f;
    float velocity = 0.0f;
    double time = 0.0;     // engine seconds
    double rel_s = 0.0;    // release time (Release), glide time (Retune)
};

// Room for far more than one 0.12 s window holds at any sane tempo; when it
// fills, scheduling stops and resumes with the next block.
using NoteActions = FixedList<NoteAction, 96>;

}  // namespace tessaphon
