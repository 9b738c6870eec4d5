// The program's command line and audio start-up against the settings file: the remembered
// device choice is read from it, and a choice made on the command line is written back once
// the sound runs.
#pragma once

#include <string>
#include <variant>

#include "audio_io/audio.h"
#include "audio_io/launch.h"

namespace tessaphon::ui {

// Exit status (help, version, device list, bad arguments: already printed) or what to open.
std::variant<audio_io::CommandLine, int> read_command_line(int argc, const char* const* argv);

// Opens the chosen output; the error text names what was tried.
std::variant<audio_io::Audio, std::string> start_audio(const audio_io::CommandLine& command_line);

}  // namespace tessaphon::ui
