// Command line and audio start-up with the remembered device choice.
#include "ui/app/audio_start.h"

#include <cstdio>

#include "ui/app/settings.h"

namespace tessaphon::ui {

std::variant<audio_io::CommandLine, int> read_command_line(int argc, const char* const* argv) {
    return audio_io::read_command_line(argc, argv, load_settings(settings_path()));
}

std::variant<audio_io::Audio, std::string> start_audio(const audio_io::CommandLine& command_line) {
    auto started = audio_io::start(command_line.choice);
    if (command_line.remember && std::holds_alternative<audio_io::Audio>(started)) {
        // Read again just before writing: only the device entries change. The window loads the
        // store after this, so nothing of it is lost.
        const auto path = settings_path();
        SettingsStore store = load_settings(path);
        audio_io::put_device_choice(store, command_line.choice);
        if (!save_settings(path, store))
            std::fprintf(stderr, "tessaphon: the audio device choice could not be saved in %s\n", path.c_str());
    }
    return started;
}

}  // namespace tessaphon::ui
