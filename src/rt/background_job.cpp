// BackgroundJob: the job thread's polling loop and the wait-free handshake.
#include "rt/background_job.h"

#include <algorithm>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tessaphon {

namespace {
// How often the job thread looks for work. Requests come in bursts (a knob turned through many
// debounced rebuilds), so right after a job it looks often: short against the debounce in front
// of every request. Idle for longer, the interval doubles up to kIdlePoll, so a quiet program
// wakes the thread a few times a second rather than hundreds. The audio thread never signals
// (that would be a system call); it only sets the request, which the next look finds.
constexpr auto kBusyPoll = std::chrono::milliseconds(2);
constexpr auto kIdlePoll = std::chrono::milliseconds(100);
constexpr auto kWarm = std::chrono::milliseconds(500);  // busy polling after a job
}  // namespace

BackgroundJob::BackgroundJob(const char* name, std::function<void()> job)
    : job_(std::move(job)), thread_([this] { run(); }) {
#if defined(__linux__)
    pthread_setname_np(thread_.native_handle(), name);
#else
    (void)name;
#endif
}

BackgroundJob::~BackgroundJob() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::run_elsewhere(Runner runner, void* context) {
    wait();
    {
        std::lock_guard<std::mutex> lock(wake_mutex_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    runner_ = runner;
    runner_context_ = context;
}

void BackgroundJob::run_pending() noexcept {
    if (state_.load(std::memory_order_acquire) != kRequested) return;
    job_();
    state_.store(kFinished, std::memory_order_release);
}

bool BackgroundJob::start() noexcept {
    int expected = kIdle;
    if (!state_.compare_exchange_strong(expected, kRequested, std::memory_order_acq_rel)) return false;
    if (runner_ != nullptr && !runner_(runner_context_)) {
        state_.store(kIdle, std::memory_order_release);
        return false;
    }
    return true;
}

void BackgroundJob::taken() noexcept {
    int expected = kFinished;
    state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
}

void BackgroundJob::wait() const noexcept {
    if (state_.load(std::memory_order_acquire) != kRequested) return;
    // Not the audio thread: the job thread may be in a long idle wait, so wake it now.
    { std::lock_guard<std::mutex> lock(wake_mutex_); }
    wake_.notify_one();
    while (state_.load(std::memory_order_acquire) == kRequested) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BackgroundJob::run() noexcept {
    using Clock = std::chrono::steady_clock;
    auto last_job = Clock::now();
    auto poll = kBusyPoll;
    std::unique_lock<std::mutex> lock(wake_mutex_);
    while (!stop_.load(std::memory_order_acquire)) {
        if (state_.load(std::memory_order_acquire) == kRequested) {
            lock.unlock();
            job_();
            state_.store(kFinished, std::memory_order_release);
            last_job = Clock::now();
            poll = kBusyPoll;
            lock.lock();
            continue;
        }
        wake_.wait_for(lock, poll, [this] {
            return stop_.load(std::memory_order_acquire) || state_.load(std::memory_order_acquire) == kRequested;
        });
        if (Clock::now() - last_job > kWarm) poll = std::min<std::chrono::milliseconds>(poll * 2, kIdlePoll);
    }
}

}  // namespace tessaphon
