// Recorder taps: lock-free rings and queues between the audio thread, the writer thread and the UI.
#pragma once

#include <boost/lockfree/spsc_queue.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "rt/spsc_ring.h"

namespace tessaphon {

inline constexpr std::size_t kTapRingSamples = 262144;  // 131072 stereo frames, ~2.7 s at 48 kHz
inline constexpr std::size_t kTapControlCapacity = 64;
inline constexpr std::size_t kTapResultCapacity = 8;

// Control message from the audio thread to the writer. Kinds keep their wire numbers.
enum class RecCtlKind : std::uint8_t {
    StartRec = 0,      // rate
    StopRec = 1,       // frames = frames accepted into the recording ring
    StartBounce = 2,   // bars, rate, frames = bounce length
    BounceDone = 3,    // frames = frames accepted into the bounce ring
    BounceCancel = 4,  // frames = frames accepted into the bounce ring
};

struct RecCtl {
    RecCtlKind kind = RecCtlKind::StartRec;
    std::uint32_t rate = 0;
    std::uint32_t bars = 0;
    std::uint64_t frames = 0;
};

// Finished recording: empty path when no file was kept.
struct RecResult {
    std::string path;
    std::uint64_t frames = 0;
    std::string problem;  // plain words when the take could not be written to the end, else empty
};

// Finished bounce: empty path when cancelled or failed; frames is the planned length.
struct BounceResult {
    std::string path;
    std::uint64_t frames = 0;
    std::uint32_t bars = 0;
};

// Everything the three sides share. Rings hold interleaved left/right float samples.
struct TapShared {
    SpscRing<float> rec_ring{kTapRingSamples};
    SpscRing<float> bounce_ring{kTapRingSamples};
    SpscRing<RecCtl> control{kTapControlCapacity};
    boost::lockfree::spsc_queue<RecResult> rec_results{kTapResultCapacity};
    boost::lockfree::spsc_queue<BounceResult> bounce_results{kTapResultCapacity};
};

// Audio side, held by the engine. A default-constructed AudioTaps is unconnected and refuses
// everything (offline rendering). All members are audio-thread safe: no waiting, no allocation.
class AudioTaps {
public:
    AudioTaps() = default;
    explicit AudioTaps(std::shared_ptr<TapShared> shared) noexcept : shared_(std::move(shared)) {}

    bool connected() const noexcept { return shared_ != nullptr; }

    // One stereo frame, or nothing when fewer than two samples are free.
    bool rec_push(float left, float right) noexcept { return push_frame(shared_ ? &shared_->rec_ring : nullptr, left, right); }
    bool bounce_push(float left, float right) noexcept { return push_frame(shared_ ? &shared_->bounce_ring : nullptr, left, right); }

    // Control messages; false when the queue is full (the message is dropped).
    bool start_rec(std::uint32_t rate) noexcept { return send({RecCtlKind::StartRec, rate, 0, 0}); }
    bool stop_rec(std::uint64_t frames_accepted) noexcept { return send({RecCtlKind::StopRec, 0, 0, frames_accepted}); }
    bool start_bounce(std::uint32_t bars, std::uint32_t rate, std::uint64_t length_frames) noexcept {
        return send({RecCtlKind::StartBounce, rate, bars, length_frames});
    }
    bool bounce_done(std::uint64_t frames_accepted) noexcept { return send({RecCtlKind::BounceDone, 0, 0, frames_accepted}); }
    bool bounce_cancel(std::uint64_t frames_accepted) noexcept { return send({RecCtlKind::BounceCancel, 0, 0, frames_accepted}); }

private:
    static bool push_frame(SpscRing<float>* ring, float left, float right) noexcept {
        if (ring == nullptr) return false;
        const float frame[2] = {left, right};
        return ring->push_all(frame, 2);
    }
    bool send(const RecCtl& msg) noexcept { return shared_ && shared_->control.push(msg); }

    std::shared_ptr<TapShared> shared_;
};


// Both ends made by Taps::create.
struct TapEnds;

// UI side: the result queues and the writer thread, which runs until Taps is destroyed.
class Taps {
public:
    // The writer loop runs on thread "vorel-writer" until its stop token fires.
    using WriterLoop = void (*)(TapShared& shared, std::stop_token stop);

    // Creates the rings and queues and starts `loop` (none when null, e.g. when a test drives
    // the writer by hand through shared()).
    static TapEnds create(WriterLoop loop);

    Taps(Taps&&) noexcept = default;
    Taps& operator=(Taps&&) noexcept = default;
    ~Taps();  // stops and joins the writer

    std::optional<RecResult> pop_rec_result();
    std::optional<BounceResult> pop_bounce_result();

    TapShared& shared() noexcept { return *shared_; }

private:
    Taps() = default;
    std::shared_ptr<TapShared> shared_;
    std::jthread writer_;
};

struct TapEnds {
    Taps taps;
    AudioTaps audio;
};

}  // namespace tessaphon
