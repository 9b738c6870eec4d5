// wyrand: the fast 64-bit generator every part of the program draws its randomness from.
// Allocation-free and lock-free, so the audio thread may own one too.
#pragma once

#include <cstdint>

namespace tessaphon {

struct WyRand {
    std::uint64_t state;

    std::uint64_t next() noexcept {
        state += 0x2d358dccaa6c78a5ull;
        const unsigned __int128 product =
            static_cast<unsigned __int128>(state ^ 0x8bb84b93962eacc9ull) * static_cast<unsigned __int128>(state);
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    }

    // Uniform in [0, 1): 63 random bits, redrawn in the rare case they round up to 1.
    double unit() noexcept {
        for (;;) {
            const double u = static_cast<double>(next() >> 1) / 9223372036854775808.0;
            if (u < 1.0) return u;
        }
    }

    // Uniform in 0..n-1 without modulo bias (Lemire's multiply-and-reject); n = 0 gives 0.
    std::uint64_t below(std::uint64_t n) noexcept {
        if (n == 0) return 0;
        unsigned __int128 m = static_cast<unsigned __int128>(next()) * n;
        std::uint64_t low = static_cast<std::uint64_t>(m);
        if (low < n) {
            const std::uint64_t threshold = (0 - n) % n;
            while (low < threshold) {
                m = static_cast<unsigned __int128>(next()) * n;
                low = static_cast<std::uint64_t>(m);
            }
        }
        return static_cast<std::uint64_t>(m >> 64);
    }
};

}  // namespace tessaphon
