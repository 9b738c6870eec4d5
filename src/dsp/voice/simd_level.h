// Which instruction set the voice kernels run on: the best the processor offers, chosen at start-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "dsp/voice/operator_chunk.h"
#include "dsp/voice/voice_control.h"
#include "dsp/voice/voice_finish.h"

namespace tessaphon {

enum class SimdLevel : std::uint8_t { baseline, avx2, avx512 };

// The best level this processor (and its operating system) can run.
SimdLevel simd_supported() noexcept;

// The level in use. At start-up: the best supported, or the environment variable
// TESSAPHON_SIMD ("baseline", "avx2", "avx512") when it asks for less.
SimdLevel simd_level() noexcept;

// Use `level`, or the best supported below it. For tests and tools; call it while no voice renders.
void set_simd_level(SimdLevel level) noexcept;

std::string_view simd_name(SimdLevel level) noexcept;

namespace voice_detail {
// The chunk kernel of the level in use. audio thread
ChunkKernel chunk_kernel() noexcept;
// The control-value kernel of the level in use. audio thread
ControlKernel control_kernel() noexcept;
// The finishing kernel of the level in use. audio thread
FinishKernel finish_kernel() noexcept;
}  // namespace voice_detail

}  // namespace tessaphon
