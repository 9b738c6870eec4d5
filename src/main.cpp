// Program start: options, the display, the audio output (a failure ends the program), MIDI
// input, then the window, which owns the audio and MIDI handles until it closes.
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "audio_io/audio.h"
#include "audio_io/quiet.h"
#include "midi_in/midi.h"
#include "ui/app/window.h"

#ifndef TESSAPHON_VERSION
#define TESSAPHON_VERSION "0"
#endif

namespace {

constexpr const char* kHelp =
    "Usage: tessaphon [--help] [--version]\n"
    "\n"
    "Tessaphon is a synthesizer for learning and playing FM and AM sound. It opens one\n"
    "window and plays through the default audio output (JACK when a JACK server runs,\n"
    "else PulseAudio, else ALSA). MIDI input ports are connected automatically, and the\n"
    "program offers its own input port \"vorel-in\".\n"
    "\n"
    "Play from the computer keyboard (the row A S D F G H J K L with W E T Y U O P as\n"
    "the black keys), from the on-screen keys or from MIDI.\n"
    "\n"
    "Files:\n"
    "  $XDG_CONFIG_HOME/tessaphon/settings.json   theme, XY axes, MIDI bindings\n"
    "  $XDG_DATA_HOME/vorel/patches.json          your patch library\n"
    "  ~/Music/vorel/                             recordings and loop bounces\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "\n"
    "Offline rendering and patch codes: tessaphon-render --help\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaphon;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("tessaphon %s\n", TESSAPHON_VERSION);
            return 0;
        }
        std::fprintf(stderr, "tessaphon: unknown option '%s' (try --help)\n", argv[i]);
        return 2;
    }

    std::string why;
    if (!ui::open_display(why)) {
        std::fprintf(stderr, "tessaphon: no display to open the window on (%s)\n", why.c_str());
        return 1;
    }
    audio_io::silence_backend_chatter();
    auto started = audio_io::start();
    if (auto* err = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "audio device: %s\n", err->c_str());
        return 1;
    }
    audio_io::Audio audio = std::move(std::get<audio_io::Audio>(started));
    midi::Midi midi = midi::start(audio.cmds_shared());
    return ui::run_window(std::move(audio), std::move(midi));
}
