// Musical divisions: arpeggiator / sequencer step lengths, tempo-synced LFO
// rates and delay times, all from the shared tempo in BPM.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessaphon {

// Beats of a step division ("1/4" 1 ... "1/32" 0.125); any other text 0.25.
double step_beats(std::string_view division) noexcept;
// Seconds of one step: step_beats × 60 / max(bpm, 1e-6).
double step_dur_secs(std::string_view division, double bpm) noexcept;
// LFO rate in Hz for "1/1", "1/2", "1/4", "1/8", "1/16"; nullopt otherwise. bpm is not clamped.
std::optional<double> lfo_sync_hz_for(std::string_view division, double bpm) noexcept;
// Delay time in seconds for "1/4", "1/8", "1/8.", "1/8T", "1/16", clamped to
// [0.03, 2]; a tempo that is not a number counts as 1e-6 BPM.
std::optional<double> dly_sync_sec_for(std::string_view division, double bpm) noexcept;

// 64-bit FNV-1a of a text (the pattern cache key).
constexpr std::uint64_t fnv1a64(std::string_view text) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace tessaphon
