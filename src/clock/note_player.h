// The notes the window itself plays: typing keys, the on-screen keyboard and the demo
// riff. Pure bookkeeping on the window thread; the caller turns each NoteEvent into a
// KeyDown (velocity 1) or KeyUp command.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tessaphon {

// Typing keys are named by the character of the key on a US layout, which is also
// the toolkit's key code for these keys ('A' = 65, ';' = 59, '\'' = 39).
inline constexpr int kOctaveDownKey = 'Z';
inline constexpr int kOctaveUpKey = 'X';

// Semitones above the keyboard's low C (note 48 at octave 0) for A W S E D F T G Y H
// U J K O L P ; ', or none for any other key.
std::optional<int> typing_key_offset(int key) noexcept;

enum class KeyAction { Press, Repeat, Release };

struct NoteEvent {
    bool down = false;
    std::uint8_t note = 0;
    friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};
using NoteEvents = std::vector<NoteEvent>;

class NotePlayer {
public:
    static constexpr int kMinOctave = -2;
    static constexpr int kMaxOctave = 2;
    static constexpr double kDemoStepS = 0.17;
    static constexpr double kDemoNoteS = 0.3;
    static constexpr int kDemoNotes = 16;

    int octave = 0;
    std::map<int, std::uint8_t> key_notes;  // typing key -> the note it started
    std::vector<std::uint8_t> held;         // notes started here and not yet stopped, no duplicates
    std::optional<std::uint8_t> last_note;

    bool demo_on = false;
    int demo_step = 0;
    double demo_next = 0.0;                                  // seconds, window clock
    std::vector<std::pair<double, std::uint8_t>> pending_offs;  // (due seconds, note)

    // Lowest note of the keyboard: C3 shifted by the octave.
    int low_note() const noexcept { return 48 + 12 * octave; }
    void shift_octave(int delta) noexcept;

    // One key event of the frame. `presses_allowed` is false while a text field has the
    // keyboard or a modifier other than Shift is down; releases always act, so a note
    // can never be stranded. Auto-repeat moves the octave but never retriggers a note,
    // and a release stops the note its press started, whatever the octave is now.
    void typing_key(int key, KeyAction action, bool presses_allowed, NoteEvents& out);

    // On-screen keyboard and demo riff: `start` adds to `held`, sets `last_note`.
    void start(int note, NoteEvents& out);
    void stop(int note, NoteEvents& out);

    // A click on DEMO RIFF: starts the sixteen-note riff now, or stops it (the key-ups
    // already scheduled still come).
    void toggle_demo(double now_s) noexcept;
    // Once per frame: due key-ups first, then every riff note that is due.
    void tick_demo(double now_s, NoteEvents& out);
};

}  // namespace tessaphon
