// A private X server (Xvfb) for window tests: started and stopped by process id, on a display
// number of its own, with a screen large enough for the window and a tall screenshot.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace tessaphon::testing {

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }

    static bool available() { return program_exists("Xvfb"); }

    // Empty text when the server accepts clients, else why not.
    std::string start(const std::string& log_file) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            display_ = 200 + static_cast<int>((getpid() * 7 + attempt * 13) % 700);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
            struct stat st {};
            if (stat(socket.c_str(), &st) == 0) continue;  // taken
            ChildProcess::Options o;
            o.stderr_file = log_file;
            const std::string err = server_.start({"Xvfb", ":" + std::to_string(display_), "-screen", "0", "1400x2600x24",
                                                   "-nolisten", "tcp", "-noreset"},
                                                  o);
            if (!err.empty()) return err;
            if (wait_until([&] { return stat(socket.c_str(), &st) == 0 || !server_.running(); },
                           std::chrono::milliseconds(10000)) &&
                server_.running())
                return {};
            server_.stop();
        }
        return "Xvfb did not start";
    }

    std::string display() const { return ":" + std::to_string(display_); }
    void stop() { server_.stop(); }

private:
    int display_ = 0;
    ChildProcess server_;
};

}  // namespace tessaphon::testing
