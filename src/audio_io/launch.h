// The window program's command line: answers --help, --version and --list-devices, and
// otherwise gives the audio device choice to open (the remembered one with the options laid
// over it).
#pragma once

#include <variant>

#include "audio_io/device_choice.h"
#include "audio_io/device_settings.h"

namespace tessaphon::audio_io {

struct CommandLine {
    DeviceChoice choice;
    bool remember = false;  // the options changed the choice: store it once the sound runs
};

// The exit status once the program has nothing more to do (after printing the help, the
// version, the device list or what is wrong with the arguments), else what to open.
std::variant<CommandLine, int> read_command_line(int argc, const char* const* argv, const StringStore& remembered);

}  // namespace tessaphon::audio_io
