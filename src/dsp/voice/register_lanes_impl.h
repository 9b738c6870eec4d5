// How many doubles one vector register of the build holds. The kernels built once per instruction
// set (operator_chunk_impl.h) size their vectors by it: a vector type wider than the registers
// compiles to element-wise traffic through memory, every scalar it meets spread lane by lane.
#pragma once

#include <cstddef>

namespace tessaphon::voice_detail {

#if defined(__AVX512F__)
inline constexpr std::size_t kRegisterLanes = 8;
#elif defined(__AVX__)
inline constexpr std::size_t kRegisterLanes = 4;
#else
inline constexpr std::size_t kRegisterLanes = 2;
#endif

}  // namespace tessaphon::voice_detail
