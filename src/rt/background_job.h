// One costly job run on its own thread at the audio thread's request, handed over without locks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tessaphon {

// The audio thread asks (`start`), the job thread runs the job, and the audio thread notices the
// finished result at a block boundary (`finished`, then `taken`). Only one request is in flight:
// everything the job writes belongs to it from `start` until `finished` returns true, so no other
// synchronisation is needed. The job thread looks for requests in short steps right after a job
// and in longer ones once idle; nothing on the audio side ever waits, locks or makes a system
// call (so nothing there wakes the thread: it finds the request at its next look).
class BackgroundJob {
public:
    // Starts the thread (named `name`, at most 15 characters); never on the audio thread.
    BackgroundJob(const char* name, std::function<void()> job);
    ~BackgroundJob();  // stops and joins the thread (a running job completes first)
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Someone else's thread runs the jobs from now on (an LV2 host's worker, say): the own thread
    // stops here, and each `start` calls `runner(context)` to ask for `run_pending` to be called
    // soon on a thread that may take its time. The runner must be wait-free; false means the
    // request could not be passed on (the job is not started). Not on the audio thread.
    using Runner = bool (*)(void* context) noexcept;
    void run_elsewhere(Runner runner, void* context);
    // The runner's thread: run the requested job, if any.
    void run_pending() noexcept;

    // audio thread: hand the job over; false (nothing done) while a previous one is unfinished.
    bool start() noexcept;
    // audio thread: the job has run and its result waits to be taken.
    bool finished() const noexcept { return state_.load(std::memory_order_acquire) == kFinished; }
    // audio thread: the result is taken (or dropped); the job may be started again.
    void taken() noexcept;
    // True when no job is requested, running or waiting to be taken.
    bool idle() const noexcept { return state_.load(std::memory_order_acquire) == kIdle; }
    // Not for the audio thread: block until no job is requested or running (offline rendering
    // calls this so results land at the same block whatever the machine's speed). Wakes the job
    // thread at once rather than at its next look.
    void wait() const noexcept;

private:
    enum : int { kIdle, kRequested, kFinished };
    void run() noexcept;

    std::function<void()> job_;
    std::atomic<int> state_{kIdle};
    std::atomic<bool> stop_{false};
    // Only non-real-time threads (wait, the destructor) wake the job thread through these.
    mutable std::mutex wake_mutex_;
    mutable std::condition_variable wake_;
    Runner runner_ = nullptr;
    void* runner_context_ = nullptr;
    std::thread thread_;  // last: starts after, and stops before, everything it uses
};

}  // namespace tessaphon
