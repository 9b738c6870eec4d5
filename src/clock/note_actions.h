// Note starts and releases planned by the arpeggiator and sequencer within
// one look-ahead window; the engine carries them out in order with
// note_on / release_tag.
#pragma once

#include <cstdint>

#include "clock/fixed_list.h"

namespace tessaphon {

struct NoteAction {
    enum class Kind : std::uint8_t { Start, Release };
    Kind kind = Kind::Start;
    std::uint64_t tag = 0;
    float note = 0.0f;
    float velocity = 0.0f;
    double time = 0.0;     // engine seconds
    double rel_s = 0.0;    // release time (Release only)
};

// Room for far more than one 0.12 s window holds at any sane tempo; when it
// fills, scheduling stops and resumes with the next block.
using NoteActions = FixedList<NoteAction, 96>;

}  // namespace tessaphon
