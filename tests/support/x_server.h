// A private Xvfb display for window tests, started and stopped by process id. The server
// picks a free display number itself (-displayfd) so several can run side by side.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/child_process.h"

namespace tessaphon::testing {

class XServer {
public:
    explicit XServer(std::string dir) : dir_(std::move(dir)) {}
    ~XServer() { stop(); }

    static bool available() { return program_exists("Xvfb") && program_exists("xdotool"); }

    // Empty text when the display answers, else why not.
    std::string start(int width = 1400, int height = 1000) {
        ChildProcess::Options o;
        o.pipe_stdout = true;
        o.stderr_file = dir_ + "/xvfb.log";
        std::string err = server_.start({"Xvfb", "-displayfd", "1", "-screen", "0",
                                         std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                         "tcp", "-noreset"},
                                        o);
        if (!err.empty()) return err;
        const auto number = server_.read_line(std::chrono::milliseconds(15000));
        if (!number || number->empty()) return "Xvfb did not report a display (see " + dir_ + "/xvfb.log)";
        display_ = ":" + *number;
        return {};
    }

    const std::string& display() const { return display_; }

    // Runs xdotool with these arguments on this display; its exit code.
    int xdotool(const std::vector<std::string>& args, const std::string& stdout_file = "") const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({{"DISPLAY", display_}}), std::chrono::milliseconds(20000),
                          stdout_file);
    }

    void stop() { server_.stop(); }

private:
    std::string dir_;
    std::string display_;
    ChildProcess server_;
};

}  // namespace tessaphon::testing
