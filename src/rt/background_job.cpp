// BackgroundJob: the job thread's polling loop and the wait-free handshake.
#include "rt/background_job.h"

#include <chrono>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tessaphon {

namespace {
// How often an idle job thread looks for work: short against the debounce in front of every
// request, long enough to cost nothing.
constexpr auto kPoll = std::chrono::milliseconds(2);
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
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::run_elsewhere(Runner runner, void* context) {
    wait();
    stop_.store(true, std::memory_order_release);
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
    while (state_.load(std::memory_order_acquire) == kRequested) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BackgroundJob::run() noexcept {
    while (!stop_.load(std::memory_order_acquire)) {
        if (state_.load(std::memory_order_acquire) == kRequested) {
            job_();
            state_.store(kFinished, std::memory_order_release);
        } else {
            std::this_thread::sleep_for(kPoll);
        }
    }
}

}  // namespace tessaphon
