// The user's choice of sound system, devices, rate and buffer, and picking a device from a list
// by index or name. Pure functions: the device list comes from the caller.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio_io/audio.h"

namespace tessaphon::audio_io {

// Empty or zero fields mean "the default".
struct DeviceChoice {
    Backend api = Backend::Default;
    std::string device;          // output device: index or name; empty = the system's default output
    std::string input_device;    // microphone: index or name; empty = the system's default input
    unsigned buffer_frames = 0;  // 0 = kDefaultBufferFrames (JACK always uses its own period)
    unsigned rate = 0;           // 0 = 48000 Hz when offered, else the device's own rate

    bool operator==(const DeviceChoice&) const = default;
};

// The period asked for when none is chosen. The PulseAudio and ALSA back ends need a non-zero
// request (a zero request makes the PulseAudio back end fail every write).
inline constexpr unsigned kDefaultBufferFrames = 512;
inline constexpr unsigned kMinBufferFrames = 16, kMaxBufferFrames = 8192;
inline constexpr unsigned kMinRate = 8000, kMaxRate = 384000;

// "default", "jack", "pulse", "alsa".
std::string_view backend_word(Backend b) noexcept;
std::optional<Backend> parse_backend(std::string_view word) noexcept;

// One device of one sound system, as the device layer lists it.
struct DeviceEntry {
    unsigned index = 0;
    std::string name;
    unsigned outputs = 0, inputs = 0;  // channels
    bool default_output = false, default_input = false;
};

enum class Direction { output, input };

// The device `want` names: empty = the flagged default for the direction; all digits = that index; otherwise the device with
// exactly that name, else the only one whose name contains `want` ignoring case. Only devices
// with channels in the direction count. The error names what was asked for, on which system
// (`api_name`), and lists the candidates.
std::variant<unsigned, std::string> select_device(std::span<const DeviceEntry> devices, std::string_view want,
                                                  Direction dir, std::string_view api_name);

// "output device 3 \"system\" on JACK at 48000 Hz, 2 channels, buffer 512 frames" - what start tried.
std::string describe_attempt(std::string_view api_name, const DeviceEntry& device, unsigned rate, unsigned channels,
                             unsigned buffer_frames);

// Lines for --list-devices: one header per sound system, one line per device.
std::string format_device_list(std::string_view api_name, std::string_view api_word,
                               std::span<const DeviceEntry> devices);

}  // namespace tessaphon::audio_io
