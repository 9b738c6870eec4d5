// Per-note expression of one voice (MPE bend, pressure and slide after their routing): targets the
// engine sets at any time, followed once per block by a one-pole glide and ramped linearly across
// the block, so a stream of 14-bit bends or 7-bit pressures reaches the sound without steps.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace tessaphon {

struct VoiceExpression {
    // Lanes: pitch offset (cents), FM index (radians added to every modulator), AM depth (added),
    // filter cutoff (cents), level (gain = 1 + value, never below 0).
    enum Lane : std::size_t { kPitchCents, kIndex, kAmDepth, kCutoffCents, kLevel, kLanes };
    static constexpr double kGlideS = 0.006;  // time constant: a bend stream glides, a gesture stays quick

    std::array<double, kLanes> target{};
    std::array<double, kLanes> from{};  // the block's ramp: value before its first frame ...
    std::array<double, kLanes> to{};    // ... and at its last frame

    void reset() noexcept { target.fill(0.0); from.fill(0.0); to.fill(0.0); }
    // Jump to the targets (a note starting with the expression its channel already has).
    void snap() noexcept { from = target; to = target; }

    // Moves the ramp on by one block of `block_s` seconds. audio thread
    void advance(double block_s) noexcept {
        const double keep = std::exp(-block_s / kGlideS);
        for (std::size_t l = 0; l < kLanes; ++l) {
            from[l] = to[l];
            const double next = target[l] + (to[l] - target[l]) * keep;
            // Settled: exactly on target, so a held bend is exact and costs a constant.
            to[l] = std::fabs(next - target[l]) < 1e-9 ? target[l] : next;
        }
    }

    bool idle(Lane l) const noexcept { return from[l] == 0.0 && to[l] == 0.0; }
    bool flat(Lane l) const noexcept { return from[l] == to[l]; }
    // Value at frame i of a block of `frames` frames (the last frame reaches `to`).
    double at(Lane l, std::size_t i, std::size_t frames) const noexcept {
        return from[l] + (to[l] - from[l]) * (static_cast<double>(i + 1) / static_cast<double>(frames));
    }
};

}  // namespace tessaphon
