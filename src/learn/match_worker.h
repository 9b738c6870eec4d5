// Scores a learner's patch against a challenge off the window thread: rendering and measuring a
// note takes tens of milliseconds, too long for a frame. One job at a time; a newer request
// replaces one still waiting, so a drag on a knob is scored where it settles. The target's print
// is measured once per challenge and kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "learn/match_score.h"
#include "state/catalogue.h"

namespace tessaphon {

struct MatchJobResult {
    std::uint64_t ticket = 0;  // the request's ticket
    std::size_t challenge = 0;
    MatchResult result;
};

class MatchWorker {
public:
    MatchWorker() = default;
    ~MatchWorker();
    MatchWorker(const MatchWorker&) = delete;
    MatchWorker& operator=(const MatchWorker&) = delete;

    // Queues `own` for scoring against challenge `n` (from 1); the thread starts on first use.
    void request(std::size_t n, const P& own, std::uint64_t ticket);
    // The newest finished score, once.
    std::optional<MatchJobResult> poll();
    // Whether a job waits or runs.
    bool busy() const;

private:
    struct Job {
        std::size_t challenge = 0;
        P own;
        std::uint64_t ticket = 0;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_;
    std::optional<MatchJobResult> done_;
    bool running_job_ = false;
    bool stop_ = false;
    std::map<std::size_t, SoundPrint> targets_;  // worker thread only
    std::thread thread_;
};

}  // namespace tessaphon
