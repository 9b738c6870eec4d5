// Command queue: bounded intake, payload return path and its overflow counting.
#include <gtest/gtest.h>

#include "rt/cmd_queue.h"

namespace tessaphon {
namespace {

TEST(CmdQueue, HoldsExactly1024CommandsAndSendFreesWhatDoesNotFit) {
    CmdQueue q;
    for (int i = 0; i < 1024; ++i) ASSERT_TRUE(q.push(Cmd::key_down(60, 1.0f))) << i;
    EXPECT_FALSE(q.push(Cmd::key_up(60)));
    EXPECT_FALSE(q.send(Cmd::set_str(Key::carrierWave, "square")));  // freed by send, no leak
    Cmd c;
    int n = 0;
    while (q.pop(c)) ++n;
    // Exactly 1024 come out, so the two refused commands neither got in nor pushed anything out.
    EXPECT_EQ(n, 1024);
}

TEST(CmdQueue, PayloadsComeBackForTheSenderToFree) {
    CmdQueue q;
    q.give_back(Cmd::set_str(Key::carrierWave, "saw"));
    q.give_back(Cmd::load_patch(P::init()));
    q.give_back(Cmd::key_down(1, 1.0f));  // no payload: nothing to return
    // Three commands are given back but only the two with payloads count.
    EXPECT_EQ(q.collect(), 2u);
    EXPECT_EQ(q.audio_frees(), 0u);
}

TEST(CmdQueue, FullReturnPathFreesOnTheAudioSideAndCountsIt) {
    CmdQueue q;
    // Three more than the return path can hold: the surplus is freed on the spot and counted,
    // while the rest wait for collect.
    for (std::size_t i = 0; i < CmdQueue::kReturnCapacity + 3; ++i) q.give_back(Cmd::set_str(Key::fmWave, "triangle"));
    EXPECT_EQ(q.audio_frees(), 3u);
    EXPECT_EQ(q.collect(), CmdQueue::kReturnCapacity);
}

TEST(CmdQueue, OrderIsKeptFromOneProducer) {
    CmdQueue q;
    // The value doubles as a sequence number, so a lost, repeated or swapped command shows up as a
    // mismatch when popped.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(q.push(Cmd::set_num(Key::lvl1, i)));
    Cmd c;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(q.pop(c));
        EXPECT_EQ(c.value, i);
    }
}

}  // namespace
}  // namespace tessaphon
