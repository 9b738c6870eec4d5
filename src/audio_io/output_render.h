// The body of the output callback: microphone latency bound, 4096-frame chunks, channel mapping,
// snapshot publication. A template over the engine so that tests can drive it with a probe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "rt/mic_ring.h"
#include "rt/triple_buffer.h"

namespace tessaphon::audio_io {

inline constexpr std::size_t kChunkFrames = 4096;
inline constexpr std::size_t kMicSlackSamples = 4800;  // 0.1 s at 48 kHz beyond one buffer

// EngineT provides process(std::span<float> stereo_out, std::span<const float> mic) and snapshot().
template <typename EngineT>
class OutputRender {
public:
    using SnapshotT = std::decay_t<decltype(std::declval<EngineT&>().snapshot())>;

    // All storage is made here, before the stream runs. `mic` (consumer end) and `snapshots`
    // (writer end) may be null.
    OutputRender(EngineT& engine, MicRing* mic, TripleBuffer<SnapshotT>* snapshots, unsigned channels)
        : engine_(engine),
          mic_(mic),
          snapshots_(snapshots),
          channels_(channels),
          mic_block_(std::make_unique<float[]>(kChunkFrames)),
          scratch_(std::make_unique<float[]>(2 * kChunkFrames)) {
        std::fill_n(mic_block_.get(), kChunkFrames, 0.0f);
        std::fill_n(scratch_.get(), 2 * kChunkFrames, 0.0f);
    }

    // Fills `out` (frames x channels interleaved). Audio thread: no allocation, no waiting.
    void render(float* out, std::size_t frames) noexcept {
        if (mic_ != nullptr) {
            const std::size_t limit = frames + kMicSlackSamples;
            const std::size_t waiting = mic_->size();
            if (waiting > limit) mic_->discard(waiting - limit);
        }
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(kChunkFrames, frames - done);
            const std::size_t got = mic_ != nullptr ? mic_->pop_into(mic_block_.get(), n) : 0;
            std::fill(mic_block_.get() + got, mic_block_.get() + n, 0.0f);
            engine_.process(std::span<float>(scratch_.get(), 2 * n), std::span<const float>(mic_block_.get(), n));
            copy_out(out + done * channels_, n);
            done += n;
        }
        if (snapshots_ != nullptr) {
            snapshots_->write_slot() = engine_.snapshot();
            snapshots_->publish();
        }
    }

    unsigned channels() const noexcept { return channels_; }

private:
    void copy_out(float* dst, std::size_t n) const noexcept {
        if (channels_ == 0) return;
        const float* src = scratch_.get();
        if (channels_ == 2) {
            std::copy_n(src, 2 * n, dst);
        } else if (channels_ == 1) {
            for (std::size_t i = 0; i < n; ++i) dst[i] = src[2 * i];
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                float* frame = dst + i * channels_;
                frame[0] = src[2 * i];
                frame[1] = src[2 * i + 1];
                std::fill(frame + 2, frame + channels_, 0.0f);
            }
        }
    }

    EngineT& engine_;
    MicRing* mic_;
    TripleBuffer<SnapshotT>* snapshots_;
    unsigned channels_;
    std::unique_ptr<float[]> mic_block_;
    std::unique_ptr<float[]> scratch_;
};

}  // namespace tessaphon::audio_io
