// The remembered audio device choice as entries of the program's settings store (a map of
// strings kept in $XDG_CONFIG_HOME/tessaphon/settings.json by the window).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "audio_io/device_choice.h"

namespace tessaphon::audio_io {

// The same type as the window's settings store.
using StringStore = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kApiKey = "audio-api";
inline constexpr std::string_view kDeviceKey = "audio-device";
inline constexpr std::string_view kInputDeviceKey = "audio-input-device";
inline constexpr std::string_view kBufferKey = "audio-buffer";
inline constexpr std::string_view kRateKey = "audio-rate";

// Entries are read like the matching command-line options; unreadable ones are skipped, so a
// hand-edited file never stops the program.
DeviceChoice device_choice_from(const StringStore& store);
// Writes the choice's entries; a default value removes its entry.
void put_device_choice(StringStore& store, const DeviceChoice& choice);

}  // namespace tessaphon::audio_io
