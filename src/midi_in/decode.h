// MIDI input decoding: one incoming message to what the synthesizer does with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/cmd.h"

namespace tessaphon::midi {

inline constexpr float kBendRangeSemitones = 2.0f;

enum class ActionKind : std::uint8_t { None, KeyDown, KeyUp, ModWheel, PitchBend, Controller };

struct Action {
    ActionKind kind = ActionKind::None;
    std::uint8_t note = 0;        // KeyDown, KeyUp
    float amount = 0.0f;          // velocity 0..1, wheel 0..1, bend in semitones
    std::uint8_t controller = 0;  // Controller
    std::uint8_t value = 0;       // Controller
};

// Channel nibble ignored; messages shorter than 3 bytes do nothing.
Action decode(std::span<const unsigned char> message) noexcept;

// The engine command for an action, or none (Controller goes to the window instead).
std::optional<Cmd> to_cmd(const Action& a) noexcept;

// Status texts shown by the window.
inline constexpr std::size_t kStatusChars = 22;
inline constexpr std::string_view kStatusIdle = "MIDI on, plug in a device";
std::string status_error(std::string_view layer_text);
std::string status_failed(std::size_t failed_ports);
// k connected ports, last one named `last_name` ("unknown" when empty); cut to 22 characters.
std::string status_connected(std::size_t connected, std::string_view last_name);
// The status after a scan.
std::string status_after_scan(std::size_t connected, std::size_t failed, std::string_view last_name);

}  // namespace tessaphon::midi
