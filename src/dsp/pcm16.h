// Float samples to 16-bit PCM, the one conversion every WAV writer of the program uses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaphon {

// Clamp to [-1, 1], scale by 32767 in single precision, truncate toward zero; NaN gives 0.
// The single-precision product matters: a double product truncates differently.
inline std::int16_t pcm16_from_float(float x) noexcept {
    if (std::isnan(x)) return 0;
    return static_cast<std::int16_t>(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
}

}  // namespace tessaphon
