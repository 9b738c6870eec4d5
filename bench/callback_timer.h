// Per-callback timing for the real-time benchmarks: the thread's own CPU time, so a machine busy
// with other work (time slices taken away) does not pass for slow callbacks.
#pragma once

#include <algorithm>
#include <ctime>

namespace tessaphon::bench {

inline double thread_seconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Mean share of real time and worst single callback as a share of its budget, in percent.
struct CallbackStats {
    double budget_s;
    double total_s = 0.0;
    double worst_s = 0.0;
    long calls = 0;

    void add(double seconds) noexcept {
        total_s += seconds;
        worst_s = std::max(worst_s, seconds);
        ++calls;
    }
    double cpu_pct() const noexcept { return calls > 0 ? 100.0 * total_s / (budget_s * static_cast<double>(calls)) : 0.0; }
    double worst_pct() const noexcept { return 100.0 * worst_s / budget_s; }
};

}  // namespace tessaphon::bench
