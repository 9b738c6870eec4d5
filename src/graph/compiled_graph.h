// Fixed-size evaluation record of a routing graph: what a voice walks per sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaphon {

inline constexpr std::size_t kMaxLoops = 4;  // feedback loops a routing can hold

// Arrays of length 7 are indexed by operator number 1..6; slot 0 is never used.
struct CompiledGraph {
    std::array<std::uint8_t, kMaxLoops> loop_head{};  // operator whose phase input receives the feedback
    std::array<std::uint8_t, kMaxLoops> loop_tail{};  // operator whose output is fed back
    std::array<std::int8_t, kMaxLoops> loop_depth{};  // 0..100
    std::array<std::uint8_t, 6> eval_order{};  // modulators always before what they modulate
    std::array<std::array<std::uint8_t, 6>, 7> mod_src{};
    std::array<std::uint8_t, 7> mod_count{};
    std::uint8_t loop_count = 0;  // 0..4
    std::array<bool, 7> is_active{};
    std::array<bool, 7> is_carrier{};
    std::array<bool, 7> is_modulator{};
};

}  // namespace tessaphon
