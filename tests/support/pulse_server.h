// A private PulseAudio daemon with one null sink "ci" (48 kHz stereo) for end-to-end tests.
// Started and stopped by process id; its socket, runtime and state live in a folder of its own,
// so several can run side by side.
#pragma once

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace tessaphon::testing {

class PulseServer {
public:
    // `sink_format`: the null sink's sample format (empty: the server's default, 16-bit); a float
    // sink lets a recording of its monitor see samples beyond full scale.
    explicit PulseServer(std::string dir, std::string sink_format = {}) : dir_(std::move(dir)), format_(std::move(sink_format)) {}
    ~PulseServer() { stop(); }

    static bool available() { return program_exists("pulseaudio") && program_exists("pactl") && program_exists("parec"); }

    std::string server() const { return "unix:" + dir_ + "/native"; }

    // Environment for a client of this server only (no JACK server reachable).
    std::vector<std::string> client_env() const {
        return environment_with({{"PULSE_SERVER", server()},
                                 {"HOME", dir_},
                                 {"XDG_RUNTIME_DIR", dir_},
                                 {"PULSE_RUNTIME_PATH", dir_ + "/rt"},
                                 {"JACK_DEFAULT_SERVER", "tessaphon-no-jack-" + std::to_string(getpid())},
                                 {"JACK_NO_START_SERVER", "1"}});
    }

    // Empty text when the daemon answers, else why not.
    std::string start() {
        {
            std::ofstream pa(dir_ + "/ci.pa");
            pa << "load-module module-native-protocol-unix socket=" << dir_ << "/native auth-anonymous=1\n"
               << "load-module module-null-sink sink_name=ci rate=48000 channels=2"
               << (format_.empty() ? "" : " format=" + format_) << "\n"
               << "set-default-sink ci\n";
        }
        ChildProcess::Options o;
        o.env = environment_with({{"HOME", dir_},
                                  {"XDG_RUNTIME_DIR", dir_},
                                  {"PULSE_RUNTIME_PATH", dir_ + "/rt"},
                                  {"PULSE_STATE_PATH", dir_ + "/state"},
                                  {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                  {"DISPLAY", std::nullopt}});
        o.stderr_file = dir_ + "/pulseaudio.log";
        o.cwd = dir_;
        std::string err = daemon_.start({"pulseaudio", "-n", "-F", dir_ + "/ci.pa", "--daemonize=no", "--exit-idle-time=-1",
                                         "--disallow-exit", "--use-pid-file=no", "--log-target=stderr"},
                                        o);
        if (!err.empty()) return err;
        const bool up = wait_until(
            [&] { return daemon_.running() && run_to_end({"pactl", "info"}, client_env(), std::chrono::milliseconds(3000)) == 0; },
            std::chrono::milliseconds(10000));
        if (!up) return "pulseaudio did not come up (see " + dir_ + "/pulseaudio.log)";
        // An idle null sink stalls its monitor for seconds; a reader from the start keeps it moving.
        ChildProcess::Options k;
        k.env = client_env();
        return keeper_.start({"parec", "-d", "ci.monitor", "--raw"}, k);
    }

    void stop() {
        keeper_.stop();
        daemon_.stop();
    }

private:
    std::string dir_;
    std::string format_;
    ChildProcess daemon_, keeper_;
};

}  // namespace tessaphon::testing
