// Desktop colour-scheme query: a child process with a pipe, read without blocking.
#include "ui/style/system_theme.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tessaphon::ui {

std::optional<bool> parse_color_scheme(std::string_view out) noexcept {
    const auto at = out.find("uint32 ");
    if (at == std::string_view::npos || at + 7 >= out.size()) return std::nullopt;
    switch (out[at + 7]) {
        case '1': return true;
        case '2': return false;
        default: return std::nullopt;
    }
}

SystemTheme::~SystemTheme() {
    if (child_ > 0) {
        kill(child_, SIGTERM);
        waitpid(child_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
}

void SystemTheme::finish() {
    out_[out_len_] = '\0';
    dark_ = parse_color_scheme(std::string_view(out_, out_len_));
    close(fd_);
    fd_ = -1;
    waitpid(child_, nullptr, 0);
    child_ = -1;
}

void SystemTheme::poll(double now_s) {
    if (child_ > 0) {
        // Drain what the child wrote; end of file means it is done.
        while (out_len_ + 1 < sizeof out_) {
            const ssize_t n = read(fd_, out_ + out_len_, sizeof out_ - 1 - out_len_);
            if (n > 0) {
                out_len_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) finish();
            else if (errno != EAGAIN && errno != EINTR) finish();
            return;
        }
        finish();
        return;
    }
    if (now_s < next_query_s_) return;
    next_query_s_ = now_s + 5.0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("gdbus"), const_cast<char*>("call"), const_cast<char*>("--session"),
                          const_cast<char*>("--timeout"), const_cast<char*>("2"),
                          const_cast<char*>("--dest"), const_cast<char*>("org.freedesktop.portal.Desktop"),
                          const_cast<char*>("--object-path"), const_cast<char*>("/org/freedesktop/portal/desktop"),
                          const_cast<char*>("--method"), const_cast<char*>("org.freedesktop.portal.Settings.Read"),
                          const_cast<char*>("org.freedesktop.appearance"), const_cast<char*>("color-scheme"), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "gdbus", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        dark_.reset();
        next_query_s_ = now_s + 1e9;  // no gdbus on this system: stop asking
        return;
    }
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    child_ = pid;
    fd_ = fds[0];
    out_len_ = 0;
}

}  // namespace tessaphon::ui
