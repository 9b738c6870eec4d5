// Recorder taps: creation and the UI side.
#include "rt/taps.h"

#include <pthread.h>

namespace tessaphon {

// Allocates the rings and queues once and gives the UI end, the audio end and the writer thread a
// shared pointer each, so the storage outlives whichever side goes first. The UI end then polls
// the result queues, and destroying it stops the writer.
TapEnds Taps::create(WriterLoop loop) {
    Taps taps;
    taps.shared_ = std::make_shared<TapShared>();
    if (loop != nullptr) {
        std::shared_ptr<TapShared> shared = taps.shared_;
        taps.writer_ = std::jthread([loop, shared](std::stop_token stop) {
            pthread_setname_np(pthread_self(), "vorel-writer");
            loop(*shared, std::move(stop));
        });
    }
    AudioTaps audio(taps.shared_);
    return TapEnds{std::move(taps), std::move(audio)};
}

Taps::~Taps() {
    // False after a move or when create got no loop.
    if (writer_.joinable()) {
        writer_.request_stop();
        writer_.join();
    }
}

std::optional<RecResult> Taps::pop_rec_result() {
    RecResult r;
    if (shared_ && shared_->rec_results.pop(r)) return r;
    return std::nullopt;
}

std::optional<BounceResult> Taps::pop_bounce_result() {
    BounceResult r;
    if (shared_ && shared_->bounce_results.pop(r)) return r;
    return std::nullopt;
}

}  // namespace tessaphon
