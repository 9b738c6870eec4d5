// Commands of the window as link messages, changes only.
#include "lv2/ui_link/window_mirror.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::lv2 {

std::string midi_note_on(std::uint8_t note, float velocity) {
    // A note-on with velocity 0 means note-off in MIDI, hence the floor of 1. A velocity of 0.5
    // gives 63.5, rounded to 64.
    const long v = std::lround(std::clamp(velocity, 0.0f, 1.0f) * 127.0f);
    return {static_cast<char>(0x90), static_cast<char>(note & 0x7F), static_cast<char>(std::clamp(v, 1L, 127L))};
}

std::string midi_note_off(std::uint8_t note) { return {static_cast<char>(0x80), static_cast<char>(note & 0x7F), 0}; }

std::string midi_bend(float semitones) {
    // The centre is 8192 and two semitones span 8192 steps: +1 gives 12288, sent as 0 and 96,
    // while +2 gives 16384 and is clamped to 16383, the top of the 14-bit range.
    const long v = std::clamp(8192L + std::lround(static_cast<double>(semitones) / 2.0 * 8192.0), 0L, 16383L);
    return {static_cast<char>(0xE0), static_cast<char>(v & 0x7F), static_cast<char>(v >> 7)};
}

std::string midi_controller(std::uint8_t controller, std::uint8_t value) {
    return {static_cast<char>(0xB0), static_cast<char>(controller & 0x7F), static_cast<char>(value & 0x7F)};
}

void WindowMirror::heard_port(std::uint32_t port, float value) {
    if (port < kPortCount) ports_[port] = value;
}

// Recording the host's text makes key_value find it unchanged when the window sets the same text,
// so nothing goes back.
void WindowMirror::heard_text(Key key, const std::string& text) {
    if (key == Key::algoGraph) graph_ = text;
    if (key == Key::seqPat) steps_ = text;
}

void WindowMirror::port(std::uint32_t index, float value, std::vector<LinkMessage>& out) {
    // An empty entry equals no value, so the first value for a port goes out even when it is 0.
    if (index >= kPortCount || ports_[index] == value) return;
    ports_[index] = value;
    out.push_back(LinkMessage::port(index, value));
}

void WindowMirror::key_value(Key k, const PVal& v, std::vector<LinkMessage>& out) {
    if (is_text_key(k)) {
        // A number given for a text key is dropped, since only a string can travel as a text
        // message.
        const std::string* text = std::get_if<std::string>(&v);
        if (text == nullptr) return;
        // Any text key other than algoGraph shares the steps_ slot.
        std::optional<std::string>& known = k == Key::algoGraph ? graph_ : steps_;
        if (known == *text) return;
        known = *text;
        out.push_back(LinkMessage::text(static_cast<std::uint32_t>(key_index(k)), *text));
        return;
    }
    // Keys without a port and values that port_value cannot turn into a number give no message.
    const std::optional<std::uint32_t> index = port_of(k);
    if (!index) return;
    const std::optional<float> value =
        is_num(v) ? port_value(k, std::get<double>(v)) : port_value(k, std::get<std::string>(v));
    if (value) port(*index, *value, out);
}

void WindowMirror::to_host(const Cmd& cmd, std::vector<LinkMessage>& out) {
    switch (cmd.kind) {
        case CmdKind::SetNum: key_value(cmd.key, PVal(cmd.value), out); break;
        case CmdKind::SetStr:
            if (cmd.text != nullptr) key_value(cmd.key, PVal(*cmd.text), out);
            break;
        case CmdKind::LoadPatch:
            if (cmd.patch != nullptr)
                for (const P::Entry e : *cmd.patch) key_value(e.key, e.value(), out);
            break;
        case CmdKind::Arp: port(kPortArp, cmd.on ? 1.0f : 0.0f, out); break;
        case CmdKind::Seq: port(kPortSeq, cmd.on ? 1.0f : 0.0f, out); break;
        case CmdKind::Hold: port(kPortHold, cmd.on ? 1.0f : 0.0f, out); break;
        case CmdKind::KeyDown: out.push_back(LinkMessage::midi(midi_note_on(cmd.note, cmd.amount))); break;
        case CmdKind::KeyUp: out.push_back(LinkMessage::midi(midi_note_off(cmd.note))); break;
        case CmdKind::NoteOn:
            // The matching NoteOff is looked up by tag, so the note is kept here: tag 7 started on
            // note 60 later sends the note-off for 60.
            sounding_[cmd.tag] = cmd.note;
            out.push_back(LinkMessage::midi(midi_note_on(cmd.note, cmd.amount)));
            break;
        case CmdKind::NoteOff:
            // An unknown tag sends nothing, which covers a second release and one that comes after
            // Panic.
            if (const auto it = sounding_.find(cmd.tag); it != sounding_.end()) {
                out.push_back(LinkMessage::midi(midi_note_off(it->second)));
                sounding_.erase(it);
            }
            break;
        case CmdKind::PitchBend: out.push_back(LinkMessage::midi(midi_bend(cmd.amount))); break;
        case CmdKind::ModWheel:
            // Controller 1 is the modulation wheel; an amount of 0.5 becomes 64.
            out.push_back(LinkMessage::midi(
                midi_controller(1, static_cast<std::uint8_t>(std::lround(std::clamp(cmd.amount, 0.0f, 1.0f) * 127.0f)))));
            break;
        // Controllers 64 and 66 are the sustain and sostenuto pedals, sent here only as fully down
        // (127) or up (0).
        case CmdKind::Sustain: out.push_back(LinkMessage::midi(midi_controller(64, cmd.on ? 127 : 0))); break;
        case CmdKind::Sostenuto: out.push_back(LinkMessage::midi(midi_controller(66, cmd.on ? 127 : 0))); break;
        case CmdKind::Panic:
            // Controller 123 is All Notes Off. Forgetting the tags as well keeps later releases of
            // those notes from sending stray note-offs.
            sounding_.clear();
            out.push_back(LinkMessage::midi(midi_controller(123, 0)));
            break;
        default: break;  // the window's device-side commands: no plugin counterpart
    }
}

}  // namespace tessaphon::lv2
