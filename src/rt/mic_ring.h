// The microphone ring: mono float samples from the input callback to the output callback.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "rt/spsc_ring.h"

namespace tessaphon {

using MicRing = SpscRing<float>;

// One second of input, and never less than 48000 samples.
inline std::size_t mic_ring_capacity(double sample_rate) noexcept {
    return static_cast<std::size_t>(std::max(std::ceil(sample_rate), 48000.0));
}

// Input callback: pushes the mean of each frame's channels; full ring drops. Returns samples kept.
inline std::size_t push_mic_frames(MicRing& ring, const float* interleaved, std::size_t frames,
                                   unsigned channels) noexcept {  // input audio thread
    if (channels == 0 || interleaved == nullptr) return 0;
    std::size_t kept = 0;
    const float scale = 1.0f / static_cast<float>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = interleaved + f * channels;
        float sum = 0.0f;
        for (unsigned c = 0; c < channels; ++c) sum += frame[c];
        kept += ring.push(channels == 1 ? sum : sum * scale) ? 1 : 0;
    }
    return kept;
}

}  // namespace tessaphon
