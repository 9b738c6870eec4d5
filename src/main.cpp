// Program start: options, the display, the audio output (a failure ends the program), MIDI
// input, then the window, which owns the audio and MIDI handles until it closes.
#include <cstdio>
#include <new>
#include <string>
#include <variant>

#include "audio_io/audio.h"
#include "audio_io/quiet.h"
#include "midi_in/midi.h"
#include "ui/app/audio_start.h"
#include "ui/app/window.h"
#ifdef TESSAPHON_PLUGIN_UI
#include "ui/plugin_ui/plugin_ui.h"
#endif

namespace {

int run(int argc, char** argv) {
    using namespace tessaphon;
#ifdef TESSAPHON_PLUGIN_UI
    // Started by the LV2 plugin's UI module: the window without devices, linked to the host.
    if (ui::is_plugin_ui_call(argc, argv)) return ui::run_plugin_ui(argc, argv);
#endif
    auto command_line = ui::read_command_line(argc, argv);  // --help, --version, --list-devices, audio options
    if (auto* status = std::get_if<int>(&command_line)) return *status;

    ui::install_stop_signals();
    std::string why;
    if (!ui::open_display(why)) {
        std::fprintf(stderr, "tessaphon: no display to open the window on (%s)\n", why.c_str());
        return 1;
    }
    audio_io::silence_backend_chatter();
    auto started = ui::start_audio(std::get<audio_io::CommandLine>(command_line));
    if (auto* err = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "audio device: %s\n", err->c_str());
        std::fprintf(stderr,
                     "tessaphon: check that the sound server is running and the device is plugged in; "
                     "--list-devices shows what is there, --device and --audio-api pick another\n");
        return 1;
    }
    audio_io::Audio audio = std::move(std::get<audio_io::Audio>(started));
    midi::Midi midi = midi::start(audio.cmds_shared());
    return ui::run_window(std::move(audio), std::move(midi));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Start-up makes the large buffers (engine, rings, window); say so in words instead of aborting.
        std::fputs("tessaphon: out of memory: close other programs and start again\n", stderr);
        return 1;
    }
}
