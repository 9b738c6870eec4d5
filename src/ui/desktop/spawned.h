// A helper program started from an argument vector (never through a shell) that the
// window thread polls once per frame instead of waiting for it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tessaphon::ui {

class Spawned {
public:
    Spawned() = default;
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    Spawned(Spawned&& other) noexcept;
    Spawned& operator=(Spawned&& other) noexcept;
    // A child still running is left to finish on its own (it is never waited for here).
    ~Spawned();

    // argv[0] is looked up in PATH. Standard input and error go to /dev/null; standard
    // output is collected when `capture_output`, else discarded. None when the program
    // could not be started (not installed, not executable).
    static std::optional<Spawned> start(const std::vector<std::string>& argv, bool capture_output);

    // Never blocks: drains what the child wrote so far and reaps it once it has ended.
    // Gives the exit status (128 + signal number for a killed child) once it is known.
    std::optional<int> poll();
    const std::string& output() const noexcept { return output_; }

private:
    void drain();
    void release() noexcept;

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace tessaphon::ui
