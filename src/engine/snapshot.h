// What the engine publishes after every audio callback: scope, sounding notes, levels, flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaphon {

inline constexpr std::size_t kScopeSize = 2048;

// The snapshot's voice count saturates instead of wrapping.
constexpr std::uint8_t voice_count_cap(std::size_t n) noexcept {
    return n > 255 ? std::uint8_t{255} : static_cast<std::uint8_t>(n);
}

struct Snapshot {
    std::array<float, kScopeSize> scope{};  // oldest sample first, mono (L + R) / 2
    std::array<std::uint64_t, 2> held{};    // bit n: a voice that is not releasing plays note n
    std::uint64_t rec_frames = 0;           // while recording, else 0
    double time = 0.0;                      // engine seconds
    float rms = 0.0f;                       // since the previous snapshot
    float peak = 0.0f;                      // since engine creation
    float bounce_left = 0.0f;               // seconds
    float cpu = 0.0f;                       // seconds of work per second of audio
    std::uint8_t voices = 0;                // capped at 255
    std::uint8_t step = 0xff;               // sequencer step shown as playing, 255 for none
    bool arp_on = false;
    bool seq_on = false;
    bool frozen = false;
    bool mic_ring = false;

    bool note_held(int note) const noexcept {
        if (note < 0 || note > 127) return false;
        return (held[static_cast<std::size_t>(note >> 6)] >> (note & 63)) & 1u;
    }
};

}  // namespace tessaphon
