// MIDI input decoding and status texts.
#include "midi_in/decode.h"

#include "state/utf8.h"

namespace tessaphon::midi {

Action decode(std::span<const unsigned char> m) noexcept {
    Action a;
    if (m.size() < 3) return a;
    const unsigned s = m[0], d1 = m[1], d2 = m[2];
    if (d1 > 0x7F || d2 > 0x7F) return a;  // not data bytes: a broken message, not a note 188
    const unsigned kind = s & 0xF0;
    if (kind == 0x90) {
        a.kind = d2 > 0 ? ActionKind::KeyDown : ActionKind::KeyUp;
        a.note = static_cast<std::uint8_t>(d1);
        a.amount = d2 > 0 ? static_cast<float>(d2) / 127.0f : 0.0f;
    } else if (s < 0x90) {
        // Note off (and any running-status data byte, which reads the same way).
        a.kind = ActionKind::KeyUp;
        a.note = static_cast<std::uint8_t>(d1);
    } else if (kind == 0xB0) {
        if (d1 == 1) {
            a.kind = ActionKind::ModWheel;
            a.amount = static_cast<float>(d2) / 127.0f;
        } else {
            a.kind = ActionKind::Controller;
            a.controller = static_cast<std::uint8_t>(d1);
            a.value = static_cast<std::uint8_t>(d2);
        }
    } else if (kind == 0xE0) {
        // 14-bit value, centre 8192; the range is +-2 semitones.
        const int v = static_cast<int>(d2) * 128 + static_cast<int>(d1) - 8192;
        a.kind = ActionKind::PitchBend;
        a.amount = static_cast<float>(v) / 8192.0f * kBendRangeSemitones;
    }
    return a;
}

std::optional<Cmd> to_cmd(const Action& a) noexcept {
    switch (a.kind) {
    case ActionKind::KeyDown: return Cmd::key_down(a.note, a.amount);
    case ActionKind::KeyUp: return Cmd::key_up(a.note);
    case ActionKind::ModWheel: return Cmd::mod_wheel(a.amount);
    case ActionKind::PitchBend: return Cmd::pitch_bend(a.amount);
    case ActionKind::Controller:
    case ActionKind::None: break;
    }
    return std::nullopt;
}

std::string status_error(std::string_view layer_text) {
    // The layer's texts start with where they came from ("MidiInJack::initialize: "): the user
    // needs the reason only, and a missing sequencer or server in plain words.
    if (const std::size_t colon = layer_text.find(": ");
        colon != std::string_view::npos && layer_text.substr(0, colon).find("::") != std::string_view::npos)
        layer_text.remove_prefix(colon + 2);
    const bool no_backend = layer_text.find("JACK server not running") != std::string_view::npos ||
                            layer_text.find("ALSA sequencer") != std::string_view::npos;
    if (no_backend) return "No MIDI: no ALSA sequencer or JACK server found";
    return "MIDI error: " + std::string(layer_text);
}

std::string status_failed(std::size_t failed_ports) {
    return "MIDI error: " + std::to_string(failed_ports) + " port(s) failed";
}

std::string status_connected(std::size_t connected, std::string_view last_name) {
    // Stray bytes in a port name become U+FFFD first: a run of continuation bytes belongs to no
    // character, so the cut below would otherwise let any number of them through.
    const std::string text =
        std::to_string(connected) + " input(s): " + (last_name.empty() ? std::string("unknown") : utf8_scrub(last_name));
    return std::string(utf8_prefix(text, kStatusChars));
}

std::string status_after_scan(std::size_t connected, std::size_t failed, std::string_view last_name) {
    if (connected > 0) return status_connected(connected, last_name);
    if (failed > 0) return status_failed(failed);
    return std::string(kStatusIdle);
}

}  // namespace tessaphon::midi
