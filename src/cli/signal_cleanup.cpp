// The handler may only call async-signal-safe functions: unlink, signal and raise. The path lives
// in a static buffer written while the handler is disarmed, so it never reads a half-written name.
#include "cli/signal_cleanup.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

namespace tessaphon::cli {

namespace {

char g_path[PATH_MAX];
volatile std::sig_atomic_t g_armed = 0;

extern "C" void remove_and_reraise(int sig) {
    if (g_armed != 0) ::unlink(g_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void install_signal_cleanup() {
    struct sigaction sa{};
    sa.sa_handler = remove_and_reraise;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        struct sigaction old{};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void remove_on_signal(const std::string& path) {
    g_armed = 0;
    if (path.size() >= sizeof g_path) return;  // cannot happen for a name mkstemp accepted
    std::memcpy(g_path, path.c_str(), path.size() + 1);
    g_armed = 1;
}

void disarm_signal_cleanup() { g_armed = 0; }

}  // namespace tessaphon::cli
