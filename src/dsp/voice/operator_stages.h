// Orders a block's operator steps for the chunk kernel: what needs nothing from a feedback loop,
// then the loop members (sample by sample), then what they feed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/operator_types.h"

namespace tessaphon::voice_detail {

struct StagedSteps {
    bool chunked = false;  // false: the chunk kernel cannot run these steps (use the per-sample loop)
    // serial_mask is filled either way (it also names the loop carriers whose offset is removed).
    std::array<OpStep, 6> steps{};
    std::size_t count = 0;
    std::size_t serial_begin = 0;
    std::size_t serial_end = 0;
    std::uint8_t serial_mask = 0;  // bit e: operator e runs sample by sample
};

// steps in evaluation order. The chunk kernel takes them when every step plays sine and every
// source is a modulator evaluated earlier. A loop's members are its head, its tail and every
// operator on a path between them, plus anything both fed by and feeding a member.
StagedSteps stage_steps(const OpStep* steps, std::size_t count) noexcept;

}  // namespace tessaphon::voice_detail
