// posix_spawn with a non-blocking output pipe and WNOHANG reaping.
#include "ui/desktop/spawned.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// Runs a program as a child process and follows it without blocking the caller. start() prepares
// the pipe, the child's standard streams and its signal state, then hands back an object owning
// the pid and the pipe's read end. Repeated poll() calls move output into output_ through drain()
// and pick up the exit status when the child has ended. A pid or descriptor of -1 means nothing is
// owned, which release() and the moves rely on.
extern char** environ;

namespace tessaphon::ui {

// Ownership moves by leaving -1 behind, so the source's destructor neither closes the pipe nor
// reaps the child.
Spawned::Spawned(Spawned&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      output_(std::move(other.output_)),
      status_(other.status_) {}

Spawned& Spawned::operator=(Spawned&& other) noexcept {
    if (this != &other) {
        // Lets go of the current pipe and child first; overwriting the members would leak the
        // descriptor.
        release();
        pid_ = std::exchange(other.pid_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        output_ = std::move(other.output_);
        status_ = other.status_;
    }
    return *this;
}

Spawned::~Spawned() { release(); }

void Spawned::release() noexcept {
    if (out_fd_ >= 0) close(out_fd_);
    out_fd_ = -1;
    // One last non-blocking reap; a child still running becomes init's when we exit.
    if (pid_ > 0 && !status_) waitpid(pid_, nullptr, WNOHANG);
    pid_ = -1;
}

std::optional<Spawned> Spawned::start(const std::vector<std::string>& argv, bool capture_output) {
    if (argv.empty()) return std::nullopt;
    int out_pipe[2] = {-1, -1};
    if (capture_output && pipe2(out_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (capture_output) {
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child must not inherit the window's blocked signals or a changed SIGPIPE.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end in a null pointer. The entries borrow the caller's strings, which
    // outlive the spawn call.
    args.push_back(nullptr);
    Spawned child;
    const int rc = posix_spawnp(&child.pid_, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or drain() would never read the 0 that marks
    // the end of output.
    if (capture_output) close(out_pipe[1]);
    if (rc != 0) {
        if (capture_output) close(out_pipe[0]);
        child.pid_ = -1;
        return std::nullopt;
    }
    child.out_fd_ = capture_output ? out_pipe[0] : -1;
    return child;
}

void Spawned::drain() {
    if (out_fd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(out_fd_, buffer, sizeof buffer);
        if (got > 0) {
            output_.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got == 0) {  // every writer closed it
                close(out_fd_);
                out_fd_ = -1;
            }
            return;  // EAGAIN: nothing more for now
        }
    }
}

std::optional<int> Spawned::poll() {
    drain();
    // A known status ends the waiting: the child is already reaped and the system may reuse its
    // pid.
    if (status_ || pid_ <= 0) return status_;
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
        drain();  // whatever it wrote just before ending
        // An exit code of 3 gives 3; a child killed by signal 9 gives 137.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : 1;
    } else if (done < 0 && errno != EINTR) {
        status_ = 1;  // not our child any more (someone else reaped it)
    }
    return status_;
}

}  // namespace tessaphon::ui
