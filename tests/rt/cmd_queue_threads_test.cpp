// The command queue under real producer threads (also built under ThreadSanitizer).
#include "rt/cmd_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace tessaphon {
namespace {

TEST(CmdQueueThreads, HoldsItsCapacityThenRefuses) {
    CmdQueue q;
    std::size_t pushed = 0;
    while (q.push(Cmd::key_up(1)) && pushed < 5000) ++pushed;
    EXPECT_EQ(pushed, CmdQueue::kCapacity);
}

// Two producers (window and MIDI) and one consumer (audio): nothing lost or duplicated, and
// each producer's commands arrive in the order it sent them.
TEST(CmdQueueThreads, TwoProducersOneConsumerKeepPerProducerOrder) {
    constexpr std::uint64_t kPerProducer = 20000;
    CmdQueue q;
    auto produce = [&](std::uint8_t who) {
        for (std::uint64_t i = 0; i < kPerProducer;) {
            Cmd c = Cmd::note_off(i);
            c.note = who;
            if (q.push(c)) ++i;
            else std::this_thread::yield();
        }
    };
    std::thread a(produce, 0), b(produce, 1);
    std::array<std::uint64_t, 2> next{0, 0};
    while (next[0] < kPerProducer || next[1] < kPerProducer) {
        Cmd c;
        if (!q.pop(c)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(c.note, 2);
        ASSERT_EQ(c.tag, next[c.note]) << "producer " << int(c.note);
        ++next[c.note];
    }
    a.join();
    b.join();
    Cmd extra;
    EXPECT_FALSE(q.pop(extra));
}

}  // namespace
}  // namespace tessaphon
