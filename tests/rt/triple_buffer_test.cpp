#include "rt/triple_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace tessaphon {
namespace {

TEST(TripleBuffer, ReaderSeesInitialUntilSomethingIsPublished) {
    TripleBuffer<int> tb(7);
    EXPECT_FALSE(tb.update());
    EXPECT_EQ(tb.read(), 7);
}

TEST(TripleBuffer, NewestWinsAndUpdateReportsFreshness) {
    TripleBuffer<int> tb(0);
    tb.publish(1);
    tb.publish(2);
    tb.publish(3);
    EXPECT_TRUE(tb.update());
    EXPECT_EQ(tb.read(), 3);
    EXPECT_FALSE(tb.update());  // nothing new: keeps the value
    EXPECT_EQ(tb.read(), 3);
    tb.publish(4);
    EXPECT_TRUE(tb.update());
    EXPECT_EQ(tb.read(), 4);
}

TEST(TripleBuffer, WriterNeverWritesIntoTheSlotTheReaderHolds) {
    TripleBuffer<int> tb(0);
    tb.publish(10);
    ASSERT_TRUE(tb.update());
    const int* held = &tb.read();
    for (int i = 0; i < 20; ++i) {
        EXPECT_NE(&tb.write_slot(), held);
        tb.publish(100 + i);
        EXPECT_EQ(*held, 10);
    }
}

// A large record published by one thread and read by another is never torn: every field of a
// read value comes from the same publication, and values only move forward.
struct Big {
    std::array<std::uint64_t, 512> words{};
};

TEST(TripleBuffer, TwoThreadsNeverSeeATornOrOlderValue) {
    TripleBuffer<Big> tb;
    std::atomic<bool> done{false};
    constexpr std::uint64_t kCount = 20000;
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= kCount; ++n) {
            Big& slot = tb.write_slot();
            slot.words.fill(n);
            tb.publish();
        }
        done.store(true);
    });
    std::uint64_t last = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load();
        if (!tb.update()) continue;
        const Big& b = tb.read();
        const std::uint64_t n = b.words[0];
        for (std::uint64_t w : b.words) ASSERT_EQ(w, n);
        ASSERT_GT(n, last);
        last = n;
    }
    writer.join();
    tb.update();
    EXPECT_EQ(tb.read().words[0], kCount);
}

}  // namespace
}  // namespace tessaphon
