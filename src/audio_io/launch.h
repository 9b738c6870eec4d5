// The window program's start-up from its command line: answers --help, --version and
// --list-devices, and otherwise opens the audio output with the remembered device choice and
// the options laid over it.
#pragma once

#include <variant>

#include "audio_io/audio.h"

namespace tessaphon::audio_io {

// The running audio, or the exit status once the program has nothing more to do (after
// printing the answer, or "audio device: " and what was tried). A choice given on the command
// line is remembered once the output runs.
std::variant<Audio, int> launch(int argc, const char* const* argv);

}  // namespace tessaphon::audio_io
