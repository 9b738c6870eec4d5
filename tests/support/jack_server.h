// A private JACK server (dummy driver, 48 kHz, 256-frame periods) for end-to-end tests.
// Each has a unique server name so several can run side by side; stopped by process id.
// The long client timeout keeps clients from being refused on a busy test machine.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace tessaphon::testing {

class JackServer {
public:
    // `capture_ports` audio inputs on the dummy device (0: a machine without a microphone).
    explicit JackServer(std::string log_dir, int capture_ports = 2) : log_dir_(std::move(log_dir)), capture_(capture_ports) {
        static std::atomic<int> counter{0};
        name_ = "tessaphon-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    }
    ~JackServer() { stop(); }

    static bool available() { return program_exists("jackd") && program_exists("jack_lsp"); }

    const std::string& name() const { return name_; }

    // Environment for a client of this server only (no PulseAudio reachable).
    std::vector<std::string> client_env() const {
        return environment_with({{"JACK_DEFAULT_SERVER", name_},
                                 {"JACK_NO_START_SERVER", "1"},
                                 {"PULSE_SERVER", "unix:" + log_dir_ + "/no-pulse-here"},
                                 {"XDG_RUNTIME_DIR", log_dir_}});
    }

    std::string start() {
        ChildProcess::Options o;
        o.env = client_env();
        o.stdout_file = log_dir_ + "/jackd.out";
        o.stderr_file = log_dir_ + "/jackd.log";
        std::string err = server_.start({"jackd", "-n", name_, "--no-realtime", "-t", "5000", "-d", "dummy", "-r", "48000", "-p", "256",
                                  "-C", std::to_string(capture_)}, o);
        if (!err.empty()) return err;
        launched_ = true;
        const bool up = wait_until(
            [&] { return server_.running() && run_to_end({"jack_lsp"}, client_env(), std::chrono::milliseconds(3000)) == 0; },
            std::chrono::milliseconds(10000));
        return up ? std::string() : "jackd did not come up (see " + log_dir_ + "/jackd.log)";
    }

    void stop() {
        if (!launched_) return;
        launched_ = false;
        server_.stop();
        if (const auto code = server_.exit_code(); code && *code != 0) release_registry_entry();
    }

    // Ends the server at once (SIGKILL), as a crash would: its clients learn it from a closed
    // socket, not from the server saying goodbye.
    void kill_now() {
        if (!launched_) return;
        launched_ = false;
        if (const pid_t pid = server_.pid(); pid > 0) ::kill(pid, SIGKILL);
        server_.wait_exit(std::chrono::milliseconds(5000));
        release_registry_entry();
    }

private:
    // JACK keeps a machine-wide registry of at most 8 servers. A jackd that does not end cleanly
    // (SIGKILL after the grace period, SIGPIPE from a client that vanished) leaves its entry
    // behind, and an entry is only reclaimed by a server of the same name: with unique names,
    // eight such ends stop every JACK server from starting on the machine. A short-lived server
    // under this name takes the dead entry over and gives it back when it stops cleanly.
    void release_registry_entry() {
        ChildProcess sweeper;
        ChildProcess::Options o;
        o.env = client_env();
        if (!sweeper.start({"jackd", "-n", name_, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"}, o).empty())
            return;
        wait_until([&] { return !sweeper.running() || run_to_end({"jack_lsp"}, client_env(), std::chrono::milliseconds(3000)) == 0; },
                   std::chrono::milliseconds(10000));
        sweeper.stop();
    }

    std::string log_dir_;
    std::string name_;
    int capture_ = 2;
    bool launched_ = false;
    ChildProcess server_;
};

}  // namespace tessaphon::testing
