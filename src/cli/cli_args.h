// Command-line parsing for tessaphon-render: pure functions, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessaphon::cli {

struct NoteSpec {
    int note = 60;          // MIDI note number
    double start_s = 0.0;
    double length_s = 1.0;
    float velocity = 1.0f;  // 0..1
};

// What `--at T:EVENT` does at time T.
enum class EventKind : std::uint8_t {
    Set, Hold, Sustain, Arp, Seq, Panic, Mute, Freeze, Bend, Wheel,
    NoteBend, NotePressure, NoteSlide,  // per-note expression (--mpe)
    Sostenuto,
};

struct EventSpec {
    double time_s = 0.0;
    EventKind kind = EventKind::Panic;
    bool on = false;      // Hold, Sustain, Sostenuto, Arp, Seq, Mute, Freeze
    double value = 0.0;   // Bend -1..1 (full bend range), Wheel 0..1; NoteBend semitones, NotePressure/NoteSlide 0..1
    int note = 60;        // NoteBend, NotePressure, NoteSlide
    std::string key;      // Set: parameter key as typed
    std::string text;     // Set: value as typed
};

// Times (note starts, lengths, events) beyond this are refused: they are typing mistakes,
// and larger values overflow frame positions.
inline constexpr double kMaxTimeS = 24.0 * 3600.0;
// A WAV file's data chunk has a 32-bit size: longer renders are refused up front.
inline constexpr double kMaxWavDataBytes = 4294967295.0 - 4096.0;

enum class Command : std::uint8_t { Render, Code, Describe, Presets, Help, Version };
enum class Source : std::uint8_t { Default, Preset, Code, PatchFile };

struct Options {
    Command command = Command::Help;
    Source source = Source::Default;
    std::string source_value;                              // preset name, code text or file path
    std::vector<std::pair<std::string, std::string>> sets;  // --set key=value, in order
    std::vector<NoteSpec> notes;
    std::vector<EventSpec> events;                          // --at, in the order given
    bool arp = false;
    bool seq = false;
    std::optional<double> bpm;
    std::optional<double> seconds;
    double rate = 48000.0;
    std::string out;
    bool pcm16 = false;
    std::optional<std::string> name;
    bool mpe = false;          // per-note expression events allowed
    std::string tuning_scl;    // --tuning FILE.scl (empty: 12-TET)
    std::string tuning_kbm;    // --kbm FILE.kbm
};

// The usage text printed by --help.
std::string_view usage() noexcept;

// `text` in double quotes for error messages that name what the user typed. Control
// characters, line breaks, quotes, backslashes and bytes that are not UTF-8 are escaped
// (\n, \x1b, \u0085), so the message stays one printable line.
std::string quoted(std::string_view text);

// A note name or number within 0..127: "60", "C4" (= 60), "F#3", "Bb2", "C-1" (= 0).
std::optional<int> parse_note_name(std::string_view text) noexcept;
// NOTE@START+LEN[@VEL], comma separated. Error text on failure.
std::variant<std::vector<NoteSpec>, std::string> parse_notes(std::string_view text);
// Whole argument list without the program name. Error text on failure.
std::variant<Options, std::string> parse_args(std::span<const std::string_view> args);

// Default render length: the last note's end (or the last event) plus a 2 s tail, at least
// 1 s; 4 s with neither.
double default_seconds(const Options& options) noexcept;

}  // namespace tessaphon::cli
