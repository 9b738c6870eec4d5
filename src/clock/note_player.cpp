// Typing-key map, octave shift and the demo riff.
#include "clock/note_player.h"

#include <algorithm>
#include <array>

namespace tessaphon {
namespace {

// C3 to F4 along the home row, black keys on the row above.
constexpr std::array<char, 18> kTypingKeys = {'A', 'W', 'S', 'E', 'D', 'F', 'T', 'G', 'Y',
                                              'H', 'U', 'J', 'K', 'O', 'L', 'P', ';', '\''};

// Arpeggio of a major chord over two octaves, in semitones from the low C.
constexpr std::array<int, 8> kDemoOffsets = {0, 7, 12, 16, 19, 24, 19, 16};

// Clamps before narrowing, so -1 becomes 0 instead of wrapping to 255.
std::uint8_t midi_note(int note) noexcept { return static_cast<std::uint8_t>(std::clamp(note, 0, 127)); }

}  // namespace

std::optional<int> typing_key_offset(int key) noexcept {
    const auto* at = std::find(kTypingKeys.begin(), kTypingKeys.end(), key);
    if (at == kTypingKeys.end()) return std::nullopt;
    // The position in the table is itself the semitone offset ('A' 0, 'K' 12), so the order of
    // kTypingKeys must stay chromatic.
    return static_cast<int>(at - kTypingKeys.begin());
}

void NotePlayer::shift_octave(int delta) noexcept {
    octave = std::clamp(octave + delta, kMinOctave, kMaxOctave);
}

void NotePlayer::typing_key(int key, KeyAction action, bool presses_allowed, NoteEvents& out) {
    if (action == KeyAction::Release) {
        const auto found = key_notes.find(key);
        if (found == key_notes.end()) return;
        // Copied out first, because erasing the entry invalidates the iterator.
        const std::uint8_t note = found->second;
        key_notes.erase(found);
        stop(note, out);
        return;
    }
    if (!presses_allowed) return;
    if (key == kOctaveDownKey || key == kOctaveUpKey) {
        shift_octave(key == kOctaveDownKey ? -1 : 1);
        return;
    }
    // A second press without a release must not overwrite the stored note, or the first one would
    // lose its key-up after an octave change.
    if (action == KeyAction::Repeat || key_notes.contains(key)) return;
    const auto offset = typing_key_offset(key);
    if (!offset) return;
    const std::uint8_t note = midi_note(low_note() + *offset);
    key_notes[key] = note;
    start(note, out);
}

void NotePlayer::start(int note, NoteEvents& out) {
    const std::uint8_t n = midi_note(note);
    // Two keys can reach the same note ('K' at octave 0 and 'A' at octave 1 are both 60). They
    // share one entry here, yet each press still sends its own event, and the first stop removes
    // the entry.
    if (std::find(held.begin(), held.end(), n) == held.end()) held.push_back(n);
    last_note = n;
    out.push_back(NoteEvent{true, n});
}

void NotePlayer::stop(int note, NoteEvents& out) {
    const std::uint8_t n = midi_note(note);
    held.erase(std::remove(held.begin(), held.end(), n), held.end());
    out.push_back(NoteEvent{false, n});
}

void NotePlayer::toggle_demo(double now_s) noexcept {
    demo_on = !demo_on;
    if (demo_on) {
        demo_step = 0;
        demo_next = now_s;
    }
}

void NotePlayer::tick_demo(double now_s, NoteEvents& out) {
    for (auto it = pending_offs.begin(); it != pending_offs.end();) {
        if (it->first <= now_s) {
            const std::uint8_t note = it->second;
            it = pending_offs.erase(it);
            stop(note, out);
        } else {
            ++it;
        }
    }
    // Catches up after a slow frame by playing several steps at once. demo_next advances from its
    // own value and not from now_s, so late frames do not make the riff drift.
    while (demo_on && now_s >= demo_next) {
        // The octave is read at each step, so shifting it during the riff transposes the notes
        // still to come.
        const int note = kDemoOffsets[static_cast<std::size_t>(demo_step) % kDemoOffsets.size()] + low_note();
        start(note, out);
        // A note lasts 0.3 s but steps are 0.17 s apart, so neighbours overlap. The key-up is
        // timed from the planned start, and a later tick delivers it.
        pending_offs.emplace_back(demo_next + kDemoNoteS, midi_note(note));
        ++demo_step;
        demo_next += kDemoStepS;
        if (demo_step >= kDemoNotes) demo_on = false;
    }
}

}  // namespace tessaphon
