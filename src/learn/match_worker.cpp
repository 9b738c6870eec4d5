// The scoring thread: waits for a job, scores it outside the lock, leaves the result.
#include "learn/match_worker.h"

#include <utility>

namespace tessaphon {

// One lazily started thread takes a job from a single waiting slot, scores it unlocked and leaves
// the answer in a single result slot for poll(). The mutex guards both slots and the flags, while
// the target cache needs no lock because only run() touches it. Destruction sets the stop flag,
// wakes the thread and joins it, so it waits out a job in progress but drops one still pending.
MatchWorker::~MatchWorker() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MatchWorker::request(std::size_t n, const P& own, std::uint64_t ticket) {
    {
        const std::lock_guard lock(mutex_);
        pending_ = Job{n, own, ticket};
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

std::optional<MatchJobResult> MatchWorker::poll() {
    const std::lock_guard lock(mutex_);
    return std::exchange(done_, std::nullopt);
}

bool MatchWorker::busy() const {
    const std::lock_guard lock(mutex_);
    return pending_.has_value() || running_job_;
}

void MatchWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
        if (stop_) return;
        Job job = std::move(*pending_);
        pending_.reset();
        running_job_ = true;
        lock.unlock();
        MatchJobResult out{job.ticket, job.challenge, {}};
        if (const Challenge* c = challenge(job.challenge)) {
            auto it = targets_.find(job.challenge);
            if (it == targets_.end())
                it = targets_.emplace(job.challenge, sound_print(challenge_target(*c), c->note)).first;
            out.result = match(*c, job.own, it->second);
        }
        lock.lock();
        running_job_ = false;
        // Set under the same lock that clears running_job_, so a caller never sees the worker idle
        // before the result is there. An unpolled older result is overwritten.
        done_ = std::move(out);
    }
}

}  // namespace tessaphon
