// Small fast uniform generator for drift and sample-and-hold (one per engine, audio thread).
#pragma once

#include <cstdint>

namespace tessaphon {

class Rng {
public:
    explicit Rng(std::uint64_t seed = 0x9e3779b97f4a7c15ull) noexcept : state_(seed ? seed : 1) {}
    std::uint64_t next_u64() noexcept {
        // splitmix64: full period, good enough for modulation noise
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double uniform() noexcept { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }  // [0, 1)

private:
    std::uint64_t state_;
};

}  // namespace tessaphon
