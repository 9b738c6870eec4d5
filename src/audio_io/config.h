// Choosing stream configurations from what a device reports.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessaphon::audio_io {

// Sample formats a device handles natively (bit set).
enum SampleFormat : std::uint32_t {
    kFmtI8 = 0x1,
    kFmtI16 = 0x2,
    kFmtI24 = 0x4,
    kFmtI32 = 0x8,
    kFmtF32 = 0x10,
    kFmtF64 = 0x20,
};

// What one device reports about one direction (output or input).
struct DeviceCaps {
    bool probed = true;           // false: the device could not be queried
    unsigned channels = 0;        // maximum channels in this direction
    std::vector<unsigned> rates;  // supported sample rates, Hz
    unsigned preferred_rate = 0;  // the device's own default rate
    std::uint32_t formats = 0;    // SampleFormat bits
};

struct StreamConfig {
    unsigned channels = 0;
    unsigned rate = 0;
};

inline constexpr unsigned kPreferredRate = 48000;

// A readable name for the widest native format, e.g. "i16".
std::string format_name(std::uint32_t formats);

// Stereo float at 48 kHz when offered, else the default configuration; an error text otherwise.
std::variant<StreamConfig, std::string> choose_output(const DeviceCaps& caps);
// A rate the user asked for: stereo (or the device's only channel) float at exactly that
// rate, or an error naming the rates the device offers. 0 means no request (as above).
std::variant<StreamConfig, std::string> choose_output(const DeviceCaps& caps, unsigned want_rate);

// Float at the engine rate when offered, else the default configuration; one channel, or a
// stereo pair (averaged to mono by the input callback) when the device has two or more.
std::variant<StreamConfig, std::string> choose_input(const DeviceCaps& caps, double engine_rate);

// The warning printed when the microphone runs at another rate (no resampling), or empty.
std::string mic_rate_warning(double mic_rate, double engine_rate);

}  // namespace tessaphon::audio_io
