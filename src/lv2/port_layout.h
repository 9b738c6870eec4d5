// The plugin's ports, derived from the parameter catalogue: the one layout the plugin, the TTL
// generator and the tests share, and the conversions between port numbers and patch values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "state/catalogue.h"

namespace tessaphon::lv2 {

// Fixed ports first, then one control port per catalogue key that a number can carry (every key
// but the two texts, `algoGraph` and `seqPat`, which are patch properties), in catalogue order.
enum FixedPort : std::uint32_t {
    kPortControl = 0,  // atom input: MIDI, host time, patch messages
    kPortNotify,       // atom output: patch messages for the UI
    kPortOutL,
    kPortOutR,
    kPortArp,          // performance switches the window has as buttons
    kPortSeq,
    kPortHold,
    kFixedPortCount,
};

inline constexpr std::size_t kParamPortCount = kKeyCount - 2;
inline constexpr std::uint32_t kPortCount = kFixedPortCount + kParamPortCount;

// A switch port: symbol, name, default.
struct SwitchPort {
    std::uint32_t index;
    std::string_view symbol;
    std::string_view name;
};
inline constexpr std::array<SwitchPort, 3> kSwitchPorts = {{
    {kPortArp, "arp", "Arpeggiator"},
    {kPortSeq, "seq", "Step sequencer"},
    {kPortHold, "hold", "Hold"},
}};

// True for the keys that are patch properties instead of control ports.
constexpr bool is_text_key(Key k) noexcept { return k == Key::algoGraph || k == Key::seqPat; }

// The catalogue keys with a control port, in port order.
std::span<const Key> port_keys() noexcept;
// The port of a key; none for the two text keys.
std::optional<std::uint32_t> port_of(Key k) noexcept;
// The key of a port; none for the fixed ports.
std::optional<Key> key_of_port(std::uint32_t index) noexcept;

// A port's range and default as the host sees them. Choices of text are numbered 0..n-1
// (an enumeration); numeric choices carry their own values.
struct PortRange {
    float min, max, def;
    bool integer;      // choice ports
    bool enumeration;  // choice ports: only the listed values
};
PortRange port_range(Key k) noexcept;

// What a port value means for the patch. Numbers are clamped to the range; a numeric choice
// snaps to the nearest allowed value (the earlier on a tie); a text choice takes the nearest
// index. Not finite: none (the value is ignored, as the window ignores it).
struct PortValue {
    bool is_string = false;
    double num = 0.0;
    std::string_view str;  // a static choice text
};
std::optional<PortValue> patch_value(Key k, float port) noexcept;

// The port value that shows a patch value: the number itself, or the index of a text choice
// (none when the text is not a listed choice).
std::optional<float> port_value(Key k, double num) noexcept;
std::optional<float> port_value(Key k, std::string_view str) noexcept;

}  // namespace tessaphon::lv2
