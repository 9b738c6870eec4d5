// Picking devices by index or name, and the texts that describe them.
#include "audio_io/device_choice.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessaphon::audio_io {
namespace {

// A device without channels in the asked direction counts as absent for the lookups and for the
// list of candidates in error texts.
bool has_channels(const DeviceEntry& d, Direction dir) { return (dir == Direction::output ? d.outputs : d.inputs) > 0; }

std::string lower(std::string_view s) {
    std::string out(s);
    // The inner cast matters: std::tolower is undefined for negative values, which bytes above 127
    // become where char is signed. Folding goes byte by byte.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string entry_text(const DeviceEntry& d) { return std::to_string(d.index) + " \"" + d.name + "\""; }

// Builds the list of usable devices that ends the "not found" errors, such as 0 "system", 2 "USB";
// with nothing usable it reads "none" and not an empty tail.
std::string candidates(std::span<const DeviceEntry> devices, Direction dir) {
    std::string out;
    for (const DeviceEntry& d : devices) {
        if (!has_channels(d, dir)) continue;
        out += out.empty() ? "" : ", ";
        out += entry_text(d);
    }
    return out.empty() ? std::string("none") : out;
}

}  // namespace

std::string_view backend_word(Backend b) noexcept {
    switch (b) {
    case Backend::Jack: return "jack";
    case Backend::Pulse: return "pulse";
    case Backend::Alsa: return "alsa";
    case Backend::Default: break;
    }
    // Reached by Default and by any value outside the enum, so the result is always a printable
    // word.
    return "default";
}

std::optional<Backend> parse_backend(std::string_view word) noexcept {
    // Matching against backend_word keeps the two functions exact inverses, so a word written to
    // the settings reads back as the same backend. The match is case-sensitive: "JACK" gives
    // nullopt.
    for (Backend b : {Backend::Default, Backend::Jack, Backend::Pulse, Backend::Alsa})
        if (word == backend_word(b)) return b;
    return std::nullopt;
}

std::variant<unsigned, std::string> select_device(std::span<const DeviceEntry> devices, std::string_view want,
                                                  Direction dir, std::string_view api_name) {
    const std::string_view way = dir == Direction::output ? "output" : "input";
    // The shared ending of the "not found" errors, for example: on JACK; output devices: 0
    // "system".
    const std::string where = " on " + std::string(api_name) + "; " + std::string(way) +
                              " devices: " + candidates(devices, dir);
    if (want.empty()) {
        // Only the system's own default: on JACK another client's ports (even this program's
        // own outputs) must never become the microphone by accident.
        for (const DeviceEntry& d : devices)
            if (has_channels(d, dir) && (dir == Direction::output ? d.default_output : d.default_input)) return d.index;
        // With no flagged default this fails even when other devices could serve; the text lists
        // them so the user can name one.
        return dir == Direction::output ? "no audio output device" + where : "no microphone found" + where;
    }
    const std::string asked = std::string(way) + " device \"" + std::string(want) + "\"";
    // The empty case must be handled before this, because all_of is true for an empty range. A
    // digits-only request never falls through to the name search, so a device called "808" can be
    // reached by its index or by a part of its name that is not all digits.
    if (std::all_of(want.begin(), want.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned index = 0;
        const auto r = std::from_chars(want.data(), want.data() + want.size(), index);
        // The error code has to be checked: for 99999999999 from_chars reports out of range and
        // leaves index at 0, which would otherwise select device 0.
        if (r.ec == std::errc() && r.ptr == want.data() + want.size())
            for (const DeviceEntry& d : devices)
                if (d.index == index && has_channels(d, dir)) return d.index;
        return "no " + asked + where;
    }
    // An exact, case-sensitive name wins before the substring search, so "USB" picks the device of
    // that name even beside a "USB 2". Of several devices with the same name the first is taken.
    for (const DeviceEntry& d : devices)
        if (has_channels(d, dir) && d.name == want) return d.index;
    const std::string needle = lower(want);
    // Holds pointers into the caller's span, valid here because the list is not changed during the
    // call.
    std::vector<const DeviceEntry*> found;
    for (const DeviceEntry& d : devices)
        if (has_channels(d, dir) && lower(d.name).find(needle) != std::string::npos) found.push_back(&d);
    if (found.size() == 1) return found.front()->index;
    if (found.empty()) return "no " + asked + where;
    std::string several;
    for (const DeviceEntry* d : found) several += (several.empty() ? "" : ", ") + entry_text(*d);
    // Two or more partial matches are an error and not a guess. Only the matching devices are
    // listed, with their indices, so the user can copy one.
    return asked + " matches several devices on " + std::string(api_name) + ": " + several +
           "; give the index or the full name";
}

std::string describe_attempt(std::string_view api_name, const DeviceEntry& device, unsigned rate, unsigned channels,
                             unsigned buffer_frames) {
    return "output device " + entry_text(device) + " on " + std::string(api_name) + " at " + std::to_string(rate) +
           " Hz, " + std::to_string(channels) + (channels == 1 ? " channel" : " channels") + ", buffer " +
           std::to_string(buffer_frames) + " frames";
}

std::string format_device_list(std::string_view api_name, std::string_view api_word,
                               std::span<const DeviceEntry> devices) {
    std::string out = std::string(api_name) + " (--audio-api " + std::string(api_word) + ")\n";
    // The header is still given for a system without devices, so it shows up in the list as built
    // in.
    if (devices.empty()) return out + "  no devices (is its server running?)\n";
    for (const DeviceEntry& d : devices) {
        out += "  " + entry_text(d) + ": " + std::to_string(d.outputs) + " out, " + std::to_string(d.inputs) + " in";
        if (d.default_output) out += ", default output";
        if (d.default_input) out += ", default input";
        out += "\n";
    }
    return out;
}

}  // namespace tessaphon::audio_io
