// Test-only driver of the audio and MIDI side: starts them exactly as the program does and
// takes line commands on standard input, answering on standard output.
//   tessaphon_io_driver [default|jack|pulse|alsa] [--device D] [--input-device D] [--buffer F] [--rate HZ]
//   tessaphon_io_driver launch [PROGRAM OPTIONS]  -> reads the command line and starts the audio
//                                                    exactly as the program does (settings file included)
//   down NOTE VELOCITY | up NOTE | bend SEMITONES   -> pushes the command to the engine
//   pitch   -> "pitch HZ RMS" measured from the newest snapshot's scope
//   midi    -> "midi CONNECTED VIRTUAL STATUS"
//   rescan  -> rescans MIDI ports, then answers like "midi"
//   revive  -> "revive 1 ..." when the MIDI inputs were opened again after a JACK restart, else
//              "revive 0 ...", followed by the "midi" answer's fields
//   mpe     -> "mpe 1" while MPE is on (a configuration message switches it on), else "mpe 0"
//   clock   -> "clock BPM" of the incoming MIDI clock (0 without one) and the transport
//              messages taken since the last ask ("S" start, "C" continue, "P" stop)
//   bright  -> "bright HZ": spectral centroid of the newest snapshot's scope up to 8 kHz
//   mic     -> "mic 1" when the microphone runs after ensure_mic, else "mic 0"
//   record on|off | bounce BARS                     -> Record / Bounce commands
//   result rec|bounce -> waits up to 15 s for the writer: "rec PATH FRAMES" or
//                        "bounce PATH FRAMES BARS" (PATH "-" when empty), "none" on time-out
//   device  -> "device ok" or "device lost STATUS" (Audio::check_device, as the window calls it)
//   reconnect -> "reconnect ok RATE" or "reconnect failed TEXT"
//   quit
// On start it prints "ready BACKEND RATE CHANNELS", or "audio device: TEXT" and exits with 1
// ("exit STATUS" in launch mode, with the program's own message on standard error).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "audio_io/app_args.h"
#include "audio_io/audio.h"
#include "audio_io/device_choice.h"
#include "audio_io/launch.h"
#include "ui/app/audio_start.h"
#include "e2e/pitch.h"
#include "midi_in/midi.h"

namespace {
int serve(tessaphon::audio_io::Audio& audio);
}  // namespace

int main(int argc, char** argv) {
    using namespace tessaphon;
    if (argc > 1 && std::string_view(argv[1]) == "launch") {
        auto command_line = ui::read_command_line(argc - 1, argv + 1);
        if (auto* status = std::get_if<int>(&command_line)) {
            std::printf("exit %d\n", *status);
            return *status;
        }
        auto started = ui::start_audio(std::get<audio_io::CommandLine>(command_line));
        if (auto* err = std::get_if<std::string>(&started)) {
            std::printf("audio device: %s\n", err->c_str());
            return 1;
        }
        return serve(std::get<audio_io::Audio>(started));
    }
    audio_io::DeviceChoice choice;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && !args.front().starts_with("-")) {
        choice.api = audio_io::parse_backend(args.front()).value_or(audio_io::Backend::Default);
        args.erase(args.begin());
    }
    auto parsed = audio_io::parse_app_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) {
        std::printf("bad arguments: %s\n", err->c_str());
        return 2;
    }
    choice = audio_io::apply_args(choice, std::get<audio_io::AppArgs>(parsed));

    auto started = audio_io::start(choice);
    if (auto* err = std::get_if<std::string>(&started)) {
        std::printf("audio device: %s\n", err->c_str());
        std::fflush(stdout);
        return 1;
    }
    return serve(std::get<audio_io::Audio>(started));
}

namespace {

// Spectral centroid (Hz) of a Hann-windowed block, up to 8 kHz: where the energy of the sound sits.
template <typename Block>
double centroid_hz(const Block& x, double rate) {
    const std::size_t n = x.size();
    const std::size_t top = std::min<std::size_t>(n / 2, static_cast<std::size_t>(8000.0 * n / rate));
    double weighted = 0.0, total = 0.0;
    for (std::size_t k = 1; k < top; ++k) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
            const double a = 2.0 * M_PI * static_cast<double>(k * i % n) / n;
            re += w * x[i] * std::cos(a);
            im -= w * x[i] * std::sin(a);
        }
        const double mag = std::sqrt(re * re + im * im);
        weighted += mag * k * rate / n;
        total += mag;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

int serve(tessaphon::audio_io::Audio& audio) {
    using namespace tessaphon;
    midi::Midi midi = midi::start(audio.cmds_shared());
    std::printf("ready %s %g %u\n", audio.backend_name().c_str(), audio.sr(), audio.channels());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "down") {
            int note = 0;
            float vel = 1.0f;
            in >> note >> vel;
            audio.cmds().send(Cmd::key_down(static_cast<std::uint8_t>(note), vel));
        } else if (cmd == "up") {
            int note = 0;
            in >> note;
            audio.cmds().send(Cmd::key_up(static_cast<std::uint8_t>(note)));
        } else if (cmd == "bend") {
            float st = 0.0f;
            in >> st;
            audio.cmds().send(Cmd::pitch_bend(st));
        } else if (cmd == "pitch") {
            audio.poll_snapshot();
            const Snapshot& s = audio.snapshot();
            const double hz = testing::estimate_pitch(s.scope, audio.sr());
            std::printf("pitch %.3f %.5f\n", hz, testing::rms(s.scope));
        } else if (cmd == "midi") {
            std::printf("midi %zu %d %s\n", midi.connected(), midi.virtual_port_open() ? 1 : 0, midi.status().c_str());
        } else if (cmd == "rescan") {
            midi.rescan();
            std::printf("midi %zu %d %s\n", midi.connected(), midi.virtual_port_open() ? 1 : 0, midi.status().c_str());
        } else if (cmd == "revive") {
            const bool again = midi.revive();
            std::printf("revive %d %zu %d %s\n", again ? 1 : 0, midi.connected(), midi.virtual_port_open() ? 1 : 0,
                        midi.status().c_str());
        } else if (cmd == "mpe") {
            std::printf("mpe %d\n", midi.mpe() ? 1 : 0);
        } else if (cmd == "clock") {
            std::string moves;
            midi::Transport t{};
            while (midi.pop_transport(t))
                moves += t == midi::Transport::Start ? 'S' : t == midi::Transport::Continue ? 'C' : 'P';
            std::printf("clock %.2f %s\n", midi.clock_bpm(), moves.empty() ? "-" : moves.c_str());
        } else if (cmd == "bright") {
            audio.poll_snapshot();
            std::printf("bright %.1f\n", centroid_hz(audio.snapshot().scope, audio.sr()));
        } else if (cmd == "device") {
            if (audio.check_device()) std::printf("device lost %s\n", audio.device_status().c_str());
            else std::printf("device ok\n");
        } else if (cmd == "reconnect") {
            const std::string err = audio.reconnect();
            if (err.empty()) std::printf("reconnect ok %g\n", audio.sr());
            else std::printf("reconnect failed %s\n", err.c_str());
        } else if (cmd == "mic") {
            std::printf("mic %d\n", audio_io::ensure_mic(audio) ? 1 : 0);
        } else if (cmd == "record") {
            std::string onoff;
            in >> onoff;
            audio.cmds().send(Cmd::flag(CmdKind::Record, onoff == "on"));
        } else if (cmd == "bounce") {
            unsigned bars = 0;
            in >> bars;
            audio.cmds().send(Cmd::bounce(bars));
        } else if (cmd == "result") {
            std::string which;
            in >> which;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            bool answered = false;
            while (!answered && std::chrono::steady_clock::now() < give_up) {
                if (which == "rec") {
                    if (auto r = audio.taps().pop_rec_result()) {
                        std::printf("rec %s %llu\n", r->path.empty() ? "-" : r->path.c_str(), static_cast<unsigned long long>(r->frames));
                        answered = true;
                    }
                } else if (auto b = audio.taps().pop_bounce_result()) {
                    std::printf("bounce %s %llu %u\n", b->path.empty() ? "-" : b->path.c_str(),
                                static_cast<unsigned long long>(b->frames), b->bars);
                    answered = true;
                }
                if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!answered) std::printf("none\n");
        } else if (cmd == "quit") {
            break;
        }
        std::fflush(stdout);
        audio.cmds().collect();
    }
    return 0;
}

}  // namespace
