// The Tessaphon window as a child process of the host: found beside the bundle, started from an
// argument vector with one end of a socket pair as descriptor 3, and always reaped.
// The host's UI thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lv2/ui_link/link_channel.h"

namespace tessaphon::lv2 {

// The descriptor number the window reads and writes the link on.
inline constexpr int kWindowLinkFd = 3;
inline constexpr const char* kPluginUiOption = "--plugin-ui";

// Where the program may be, best first: the installed layout around the bundle
// (PREFIX/lib/lv2/tessaphon.lv2 -> PREFIX/bin/tessaphon), then the directory the build
// configured for programs.
std::vector<std::filesystem::path> window_program_candidates(const std::filesystem::path& bundle,
                                                             const std::filesystem::path& configured_bindir);
// The first candidate that is an executable file; none when there is none.
std::optional<std::filesystem::path> find_window_program(const std::vector<std::filesystem::path>& candidates);

class WindowProcess {
public:
    WindowProcess() = default;
    ~WindowProcess() { stop(); }
    WindowProcess(const WindowProcess&) = delete;
    WindowProcess& operator=(const WindowProcess&) = delete;

    // Starts `program --plugin-ui 3 [--title TITLE]`; empty text on success, else why not.
    std::string start(const std::filesystem::path& program, const std::string& title);
    // True while the process lives and the link is open; reaps a process that has ended.
    bool alive();
    // Closes the link (the window closes itself when it sees that), then waits a little; a
    // window that does not end is terminated, then killed. Always reaps.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    pid_t pid() const noexcept { return pid_; }
    LinkChannel& link() noexcept { return link_; }

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    LinkChannel link_;
};

}  // namespace tessaphon::lv2
