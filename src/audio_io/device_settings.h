// The remembered audio device choice: a small key=value file in the settings folder
// ($XDG_CONFIG_HOME/tessaphon/, else ~/.config/tessaphon/).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "audio_io/device_choice.h"

namespace tessaphon::audio_io {

// The settings folder; empty when neither XDG_CONFIG_HOME (absolute) nor HOME is set.
std::filesystem::path settings_dir();
// settings_dir() / "audio.conf", or empty.
std::filesystem::path device_settings_path();

// Lines "audio-api=", "device=", "input-device=", "buffer=", "rate="; unknown keys, comments
// and values out of range are skipped (a hand-edited file never stops the program).
DeviceChoice parse_device_settings(std::string_view text);
std::string format_device_settings(const DeviceChoice& choice);

// A missing or unreadable file gives the defaults.
DeviceChoice load_device_choice(const std::filesystem::path& path);
// Writes through a temporary file and a rename, so a crash never leaves half a file. Error text on failure.
std::optional<std::string> save_device_choice(const std::filesystem::path& path, const DeviceChoice& choice);

}  // namespace tessaphon::audio_io
