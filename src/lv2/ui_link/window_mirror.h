// The window's picture of the plugin: the last value of every port and text the link carried
// either way. Commands the window makes for its engine become link messages only where they
// change that picture, so a value the host sent is never sent back (no echo, no loop between
// host automation and the window), and a whole-patch load sends just the keys that differ.
// Window thread of the plugin-UI child.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/cmd.h"
#include "lv2/port_layout.h"
#include "lv2/ui_link/link_message.h"

namespace tessaphon::lv2 {

class WindowMirror {
public:
    // The messages that carry a command to the plugin: port values, texts, MIDI for keys, bend,
    // wheel, pedals and PANIC. Commands the plugin has no way in for (mute, recorder, microphone)
    // give none. The command's payload stays with the caller.
    void to_host(const Cmd& cmd, std::vector<LinkMessage>& out);
    // A value came from the host: the plugin holds it now.
    void heard_port(std::uint32_t port, float value);
    void heard_text(Key key, const std::string& text);

private:
    void port(std::uint32_t port, float value, std::vector<LinkMessage>& out);
    void key_value(Key k, const PVal& v, std::vector<LinkMessage>& out);

    std::array<std::optional<float>, kPortCount> ports_{};
    std::optional<std::string> graph_, steps_;
    std::map<std::uint64_t, std::uint8_t> sounding_;  // note-on tag -> note, for the tagged note-off
};

// MIDI bytes for the plugin's event input.
std::string midi_note_on(std::uint8_t note, float velocity);
std::string midi_note_off(std::uint8_t note);
std::string midi_bend(float semitones);  // two semitones either way, as the plugin reads it
std::string midi_controller(std::uint8_t controller, std::uint8_t value);

}  // namespace tessaphon::lv2
