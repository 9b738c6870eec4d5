// 2^x without libm for |x| <= 1000, to about 2 ulp: written so loops over arrays vectorise.
#pragma once

#include <cstdint>

namespace tessaphon {

// Pitch factors (cents / 1200) by the whole block: a libm call per frame costs more than the
// rest of a voice's control work. Always inlined (and no library templates): kernels built for
// wider instruction sets include it, and an out-of-line copy could reach the portable path.
[[gnu::always_inline]] inline double exp2_poly(double x) noexcept {
    constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    const double shifted = x + kMagic;
    const double n = shifted - kMagic;  // nearest integer
    const double y = (x - n) * 0.6931471805599453;  // ln 2 (x - n), |y| <= 0.347
    // e^y by Taylor to degree 12 (error below 2e-16), Estrin-style pairs for a short chain.
    const double y2 = y * y;
    const double y4 = y2 * y2;
    const double y8 = y4 * y4;
    const double p01 = 1.0 + y;
    const double p23 = 0.5 + y * (1.0 / 6.0);
    const double p45 = 1.0 / 24.0 + y * (1.0 / 120.0);
    const double p67 = 1.0 / 720.0 + y * (1.0 / 5040.0);
    const double p89 = 1.0 / 40320.0 + y * (1.0 / 362880.0);
    const double p1011 = 1.0 / 3628800.0 + y * (1.0 / 39916800.0);
    const double p12 = 1.0 / 479001600.0;
    const double low = p01 + y2 * p23 + y4 * (p45 + y2 * p67);
    const double high = p89 + y2 * p1011 + y4 * p12;
    const double e = low + y8 * high;
    // 2^n from the integer held in the low bits of `shifted`.
    const std::int64_t k = __builtin_bit_cast(std::int64_t, shifted) - __builtin_bit_cast(std::int64_t, kMagic);
    return e * __builtin_bit_cast(double, (k + 1023) << 52);
}

}  // namespace tessaphon
