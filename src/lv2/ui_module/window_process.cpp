// Starting, watching and ending the window process.
#include "lv2/ui_module/window_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// Finds the window program, spawns it with one end of a socket pair, and tracks it by process id
// until it has been waited for. A caller builds the candidate list, picks the first usable path
// and passes it to start, which returns an error text instead of throwing for a failed socket pair
// or spawn. Afterwards alive is meant for polling, while stop may block. Both go through reap,
// which sets pid_ back to -1 once the child is gone, so no later signal can reach a reused process
// id.
extern char** environ;

namespace tessaphon::lv2 {

namespace fs = std::filesystem;

std::vector<fs::path> window_program_candidates(const fs::path& bundle, const fs::path& configured_bindir) {
    std::vector<fs::path> out;
    fs::path dir = bundle.lexically_normal();
    if (!dir.empty() && !dir.has_filename()) dir = dir.parent_path();  // "…/tessaphon.lv2/"
    // Purely lexical, so symbolic links are not followed: /usr/lib/lv2/tessaphon.lv2 gives
    // /usr/bin/tessaphon. A relative bundle path adds no candidate.
    if (dir.is_absolute()) out.push_back((dir / ".." / ".." / ".." / "bin" / "tessaphon").lexically_normal());
    if (configured_bindir.is_absolute()) {
        fs::path p = (configured_bindir / "tessaphon").lexically_normal();
        if (out.empty() || out.front() != p) out.push_back(std::move(p));
    }
    return out;
}

std::optional<fs::path> find_window_program(const std::vector<fs::path>& candidates) {
    for (const fs::path& p : candidates) {
        struct stat st {};
        // Directories can pass the execute check too, hence the regular-file test.
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

std::string WindowProcess::start(const fs::path& program, const std::string& title) {
    stop();
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::string("no socket pair: ") + std::strerror(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The window's end becomes descriptor 3 (dup2 clears close-on-exec); nothing else of the
    // host's leaks into the window.
    posix_spawn_file_actions_adddup2(&actions, ends[1], kWindowLinkFd);
    // Actions run in the order added: closing from 4 upwards before the dup2 could close the very
    // end to be copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, kWindowLinkFd + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Hosts block or ignore signals for their own reasons; the window starts with the defaults.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = {program.string(), kPluginUiOption, std::to_string(kWindowLinkFd)};
    if (!title.empty()) {
        args.emplace_back("--title");
        args.push_back(title);
    }
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must stay unchanged until the spawn
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // With this copy left open, the host would not see end of file on its own end when the window
    // exits.
    close(ends[1]);
    if (rc != 0) {
        close(ends[0]);
        return program.string() + ": " + std::strerror(rc);
    }
    pid_ = pid;
    link_ = LinkChannel(ends[0]);
    return {};
}

bool WindowProcess::reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    for (;;) {
        // Without blocking, 0 means the child still runs, which falls through to false.
        const pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {  // ECHILD: the host reaped it already
            pid_ = -1;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return false;
    }
}

bool WindowProcess::alive() {
    if (pid_ <= 0) return false;
    if (reap(false)) {
        link_.close();
        return false;
    }
    // A running process whose link has closed also counts as not alive, but keeps its pid_ until
    // reaped.
    return link_.open();
}

void WindowProcess::stop(std::chrono::milliseconds grace) {
    link_.close();
    if (pid_ <= 0) return;
    auto wait_for = [&](std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!reap(false)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    // With the default grace, SIGTERM comes after about 2 s and SIGKILL after about 4 s; the last
    // reap then blocks.
    if (wait_for(grace)) return;
    kill(pid_, SIGTERM);
    if (wait_for(grace)) return;
    kill(pid_, SIGKILL);
    reap(true);
}

}  // namespace tessaphon::lv2
