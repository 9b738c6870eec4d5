// Child processes for end-to-end tests: started from argument vectors (no shell), stopped by
// process id, with optional pipes to their standard input and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Runs other programs for the tests and keeps hold of them until they have ended. start wires up
// the standard streams and spawns the child; write_line and read_line then talk to it over pipes,
// and wait_exit or stop collects its end. One process id, set by start and put back to -1 once the
// child is reaped, tells the calls whether there is a child left to wait for or signal. The free
// functions build environments, poll for a condition, run a program in one call and search PATH.
extern char** environ;

namespace tessaphon::testing {

// The current environment with some variables replaced (or removed, when the value is nullopt).
inline std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Every variable named in changes is dropped here and appended below if it has a value, so
        // a replaced name does not end up twice.
        if (changes.count(name) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> env;  // whole environment; empty = inherit
        bool pipe_stdin = false;
        bool pipe_stdout = false;
        std::string stdout_file;  // when not piped; empty = /dev/null
        std::string stderr_file;  // empty = /dev/null
        std::string cwd;
    };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    // Empty text on success, else why the start failed.
    std::string start(const std::vector<std::string>& argv, const Options& o) {
        int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
        // O_CLOEXEC keeps both ends out of other programs this process starts; the copies that
        // dup2 makes on the child's standard streams do not carry the flag and stay open.
        if (o.pipe_stdin && pipe2(in_pipe, O_CLOEXEC) != 0) return "pipe failed";
        if (o.pipe_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) return "pipe failed";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (o.pipe_stdin) posix_spawn_file_actions_adddup2(&fa, in_pipe[0], STDIN_FILENO);
        else posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (o.pipe_stdout) posix_spawn_file_actions_adddup2(&fa, out_pipe[1], STDOUT_FILENO);
        else posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, o.stdout_file.empty() ? "/dev/null" : o.stdout_file.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, o.stderr_file.empty() ? "/dev/null" : o.stderr_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added, so relative output paths are opened from
        // the parent's folder before the child changes to cwd.
        if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.cwd.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // own group: a terminal ^C hits us only
        posix_spawnattr_setpgroup(&attr, 0);

        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : o.env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, args[0], &fa, &attr, args.data(), o.env.empty() ? environ : envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        exit_status_.reset();
        if (o.pipe_stdin) {
            close(in_pipe[0]);
            in_ = in_pipe[1];
        }
        if (o.pipe_stdout) {
            // The parent gives up the child's end. With its own copy of the write end still open,
            // read_line would never see the end of the output.
            close(out_pipe[1]);
            out_ = out_pipe[0];
        }
        if (rc != 0) {
            // posix_spawnp returns the error number instead of setting errno; pid_ is reset
            // because its content is not defined after a failure.
            pid_ = -1;
            return std::string("spawn ") + argv[0] + ": " + std::strerror(rc);
        }
        return {};
    }

    pid_t pid() const { return pid_; }
    // How the last run ended, as wait_exit reports it (128 + signal when killed); nullopt while it runs.
    std::optional<int> exit_code() const {
        // Only running reaps the child, so a process that has ended still counts as running here
        // until running, wait_exit or stop has been called.
        if (pid_ > 0 || !exit_status_) return std::nullopt;
        return WIFEXITED(*exit_status_) ? WEXITSTATUS(*exit_status_) : 128 + WTERMSIG(*exit_status_);
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exit_status_ = status;
            // The system may reuse the id once the child is reaped, so it is dropped here and no
            // later signal can hit a stranger.
            pid_ = -1;
            return false;
        }
        return true;
    }

    bool write_line(const std::string& line) {
        if (in_ < 0) return false;
        const std::string s = line + "\n";
        return ::write(in_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    }
    void close_stdin() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next line of standard output, or nullopt after `timeout` or at its end.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout) {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Buffered text comes first: one read may bring several lines, and they are handed out
            // one per call, even after the pipe has closed.
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            if (out_ < 0) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            // At the end of the output the descriptor is closed and the next round returns
            // nullopt; a last piece without a newline stays in buffer_.
            if (n <= 0) {
                close(out_);
                out_ = -1;
                continue;
            }
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits for the exit; nullopt when it did not end within `timeout`.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        // running is asked at least once, so a child that has already ended gives its code even
        // with a zero timeout.
        while (running()) {
            if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!exit_status_) return std::nullopt;
        return WIFEXITED(*exit_status_) ? WEXITSTATUS(*exit_status_) : 128 + WTERMSIG(*exit_status_);
    }

    // SIGTERM, then SIGKILL after a grace period; always reaps the process.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000)) {
        close_stdin();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            if (!wait_exit(grace)) {
                // kill with -1 would signal every process it may reach, hence the check for a live
                // id.
                if (pid_ > 0) kill(pid_, SIGKILL);
                wait_exit(std::chrono::milliseconds(5000));
            }
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    // Raw waitpid status, decoded on request: death by SIGTERM, for example, is reported as 128 +
    // 15 = 143.
    std::optional<int> exit_status_;
};

// Polls `ready` until it holds or `timeout` passes.
template <typename F>
bool wait_until(F ready, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < give_up) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return ready();
}

// Runs a program to its end and returns its exit code (-1 when it could not run or hung).
inline int run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000),
                      const std::string& stdout_file = "") {
    ChildProcess p;
    ChildProcess::Options o;
    o.env = env;
    o.stdout_file = stdout_file;
    if (!p.start(argv, o).empty()) return -1;
    auto code = p.wait_exit(timeout);
    // After a timeout p's destructor stops the child before the caller gets the -1.
    return code ? *code : -1;
}

inline bool program_exists(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // start may equal the size, as after a trailing colon; substr then gives an empty entry, which
    // is skipped. For /a::/b the entries tried are /a and /b.
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace tessaphon::testing
