// The command line of the window program: help, version, device listing and the audio device
// choice. Pure functions, no I/O.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "audio_io/device_choice.h"

namespace tessaphon::audio_io {

// What the command line says. Device options that were not given stay empty, so the remembered
// choice applies; the value "default" is given as the default value (it forgets the remembered one).
struct AppArgs {
    bool help = false;
    bool version = false;
    bool list_devices = false;
    std::optional<Backend> api;
    std::optional<std::string> device;
    std::optional<std::string> input_device;
    std::optional<unsigned> buffer_frames;
    std::optional<unsigned> rate;

    bool changes_device_choice() const noexcept {
        return api || device || input_device || buffer_frames || rate;
    }
};

// The text printed by --help (also the source of the manual page).
std::string_view app_usage() noexcept;

// Arguments without the program name; "--opt VALUE" and "--opt=VALUE" both work. Error text on failure.
std::variant<AppArgs, std::string> parse_app_args(std::span<const std::string_view> args);

// The remembered choice with every option the command line gave laid over it.
DeviceChoice apply_args(DeviceChoice remembered, const AppArgs& args);

}  // namespace tessaphon::audio_io
