/*
 * Draws from generators with fixed seeds, so the same numbers come up on every run, and checks the
 * range and spread of below and unit.
 */
#include "rt/wyrand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tessaphon {
namespace {

// below(n) covers 0..n-1 evenly, including for an n that does not divide 2^64.
TEST(WyRand, BelowIsInRangeAndEven) {
    WyRand rng{123};
    std::array<int, 7> counts{};
    constexpr int kDraws = 70000;
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t v = rng.below(7);
        ASSERT_LT(v, 7u);
        ++counts[v];
    }
    // Each value is expected 10000 times with a standard deviation of about 93, so 400 allows over
    // four deviations.
    for (int c : counts) EXPECT_NEAR(c, kDraws / 7, 400);
    EXPECT_EQ(rng.below(1), 0u);
    EXPECT_EQ(rng.below(0), 0u);
}

TEST(WyRand, UnitIsInHalfOpenInterval) {
    WyRand rng{9};
    // The bounds start swapped so that the first draws replace them.
    double lo = 1, hi = 0;
    for (int i = 0; i < 10000; ++i) {
        const double u = rng.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        lo = std::min(lo, u);
        hi = std::max(hi, u);
    }
    EXPECT_LT(lo, 0.01);
    EXPECT_GT(hi, 0.99);
}

}  // namespace
}  // namespace tessaphon
