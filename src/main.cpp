// Program start: audio output first (a failure ends the program), then MIDI input.
// Until the window exists the program runs its audio and MIDI side alone and ends on
// SIGINT, SIGTERM or the end of standard input.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <variant>

#include "audio_io/audio.h"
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

int main() {
    using namespace tessaphon;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    auto started = audio_io::start();
    if (auto* err = std::get_if<std::string>(&started)) {
        std::fprintf(stderr, "audio device: %s\n", err->c_str());
        return 1;
    }
    audio_io::Audio audio = std::move(std::get<audio_io::Audio>(started));
    midi::Midi midi = midi::start(audio.cmds_shared());
    std::fprintf(stderr, "Tessaphon running: %s, %g Hz, %u channel(s); %s\n", audio.backend_name().c_str(), audio.sr(),
                 audio.channels(), midi.status().c_str());

    while (!g_stop && !stdin_ended()) {
        audio.check_device();  // a lost device is told once on stderr; the window shows device_status()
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
