// Program start: audio output first (a failure ends the program), then MIDI input.
// Until the window exists the program runs its audio and MIDI side alone and ends on
// SIGINT, SIGTERM or the end of standard input.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <variant>

#include "audio_io/audio.h"
#include "audio_io/launch.h"
#include "midi_in/midi.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// True once standard input has reached its end (or failed).
bool stdin_ended() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 16) <= 0) return false;  // also the 16 ms frame pacing
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        if (!(p.revents & POLLIN)) return true;
    }
    char buf[256];
    return read(STDIN_FILENO, buf, sizeof buf) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessaphon;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    auto launched = audio_io::launch(argc, argv);  // --help, --version, --list-devices, device choice
    if (auto* status = std::get_if<int>(&launched)) return *status;
    audio_io::Audio audio = std::move(std::get<audio_io::Audio>(launched));
    midi::Midi midi = midi::start(audio.cmds_shared());
    std::fprintf(stderr, "Tessaphon running: %s, %g Hz, %u channel(s); %s\n", audio.backend_name().c_str(), audio.sr(),
                 audio.channels(), midi.status().c_str());

    while (!g_stop && !stdin_ended()) {
        audio.poll_snapshot();
        audio.cmds().collect();
        std::uint8_t controller = 0, value = 0;
        while (midi.pop_cc(controller, value))
            if (controller == 64) audio.cmds().send(Cmd::flag(CmdKind::Sustain, value > 63));
        while (audio.taps().pop_rec_result()) {}
        while (audio.taps().pop_bounce_result()) {}
    }
    return 0;
}
