/*
 * Exercises a bounded queue on one thread first, for capacity, whole-block pushes, wrap-around and
 * discarding, then with one thread pushing while another pops. Most tests send consecutive
 * integers, so a lost, repeated or reordered value shows up as a mismatch with a running counter.
 */
#include "rt/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace tessaphon {
namespace {

TEST(SpscRing, HoldsExactlyItsCapacityAndRefusesTheRest) {
    // Five is not a power of two, so a ring that rounded its capacity up would fail here.
    SpscRing<int> ring(5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ring.push(i));
    EXPECT_FALSE(ring.push(99));
    EXPECT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.free_space(), 0u);
    int v = -1;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ring.pop(v));
        EXPECT_EQ(v, i);
    }
    EXPECT_FALSE(ring.pop(v));
}

TEST(SpscRing, PushAllIsAllOrNothing) {
    SpscRing<float> ring(5);
    const float pair[2] = {1.f, 2.f};
    EXPECT_TRUE(ring.push_all(pair, 2));
    EXPECT_TRUE(ring.push_all(pair, 2));
    EXPECT_FALSE(ring.push_all(pair, 2));  // one slot left: a stereo frame must not be split
    EXPECT_EQ(ring.size(), 4u);
    EXPECT_TRUE(ring.push(3.f));
}

TEST(SpscRing, WrapsAroundManyTimesInOrder) {
    SpscRing<std::uint32_t> ring(7);
    std::uint32_t next_in = 0, next_out = 0;
    std::uint32_t buf[4];
    for (int round = 0; round < 1000; ++round) {
        while (ring.push(next_in)) ++next_in;
        const std::size_t n = ring.pop_into(buf, 4);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], next_out++);
    }
    // Each round refills the ring to 7 and takes 4, about 4000 in total; this catches pops that
    // return nothing, which the loop above would accept.
    EXPECT_GT(next_out, 3000u);
}

TEST(SpscRing, DiscardDropsOldestFirst) {
    SpscRing<int> ring(8);
    for (int i = 0; i < 6; ++i) ring.push(i);
    EXPECT_EQ(ring.discard(4), 4u);
    int v = 0;
    ASSERT_TRUE(ring.pop(v));
    EXPECT_EQ(v, 4);
    // 0 to 3 were discarded and 4 popped, so only 5 is left to drop.
    EXPECT_EQ(ring.discard(10), 1u);
    EXPECT_EQ(ring.size(), 0u);
}

// Two real threads: every value arrives once, in order, with nothing invented.
TEST(SpscRing, TwoThreadsTransferASequenceIntact) {
    constexpr std::uint32_t kCount = 200000;
    SpscRing<std::uint32_t> ring(1024);
    std::thread producer([&] {
        for (std::uint32_t i = 0; i < kCount;) {
            if (ring.push(i)) ++i;
            else std::this_thread::yield();
        }
    });
    std::uint32_t expected = 0;
    std::uint32_t buf[256];
    while (expected < kCount) {
        const std::size_t n = ring.pop_into(buf, 256);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], expected++);
        if (n == 0) std::this_thread::yield();
    }
    // The loop ends only once the last value has arrived, so the producer cannot still be waiting
    // on a full ring.
    producer.join();
    EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
}  // namespace tessaphon
