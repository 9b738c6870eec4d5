// The test side of the audio and MIDI driver (tests/e2e/io_driver.cpp): start it, ask it, measure.
#pragma once

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/child_process.h"

namespace tessaphon::testing {

// The driver: the program's audio and MIDI start-up with a line protocol (tests/e2e/io_driver.cpp).
class Driver {
public:
    std::string start(const std::vector<std::string>& env, const std::string& log, const std::string& backend = "default") {
        ChildProcess::Options o;
        o.env = env;
        o.pipe_stdin = true;
        o.pipe_stdout = true;
        o.stderr_file = log;
        std::string err = proc_.start({TESSAPHON_IO_DRIVER, backend}, o);
        if (!err.empty()) return err;
        auto line = proc_.read_line(std::chrono::milliseconds(15000));
        return line ? *line : "no answer from the driver";
    }
    std::string ask(const std::string& cmd) {
        proc_.write_line(cmd);
        auto line = proc_.read_line(std::chrono::milliseconds(5000));
        return line ? *line : "";
    }
    void tell(const std::string& cmd) { proc_.write_line(cmd); }
    // Pitch and level of the newest snapshot.
    std::pair<double, double> pitch() {
        std::istringstream in(ask("pitch"));
        std::string word;
        double hz = 0, level = 0;
        in >> word >> hz >> level;
        return {hz, level};
    }
    // Waits until the measured pitch is within `tolerance` (relative) of `hz`; returns the last one.
    double wait_for_pitch(double hz, double tolerance, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        double last = 0;
        wait_until(
            [&] {
                auto [p, level] = pitch();
                last = p;
                return level > 0.005 && std::fabs(p / hz - 1.0) < tolerance;
            },
            timeout);
        return last;
    }
    void stop() {
        proc_.write_line("quit");
        if (!proc_.wait_exit(std::chrono::milliseconds(5000))) proc_.stop();
    }
    ~Driver() { proc_.stop(); }

private:
    ChildProcess proc_;
};

}  // namespace tessaphon::testing
