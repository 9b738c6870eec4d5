/*
 * Checks the link between the audio side and the recorder side. Taps::create returns both ends:
 * the audio end pushes stereo frames and control messages into rings in the shared state, and
 * results come back through queues on the other end. Most tests act as the consumer themselves by
 * reading the rings through shared(), so they rely on nothing else draining them. The last one
 * supplies a writer loop and checks its thread and the lifetime of the rings.
 */
#include "rt/taps.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

namespace tessaphon {
namespace {

TEST(AudioTaps, UnconnectedTapsRefuseEverything) {
    AudioTaps taps;
    EXPECT_FALSE(taps.connected());
    EXPECT_FALSE(taps.rec_push(0.5f, -0.5f));
    EXPECT_FALSE(taps.bounce_push(0.5f, -0.5f));
    EXPECT_FALSE(taps.start_rec(48000));
    EXPECT_FALSE(taps.bounce_cancel(3));
}

TEST(AudioTaps, FramesGoToTheirOwnRingInterleaved) {
    TapEnds ends = Taps::create(nullptr);
    ASSERT_TRUE(ends.audio.rec_push(0.25f, -0.75f));
    ASSERT_TRUE(ends.audio.bounce_push(1.f, 2.f));
    TapShared& s = ends.taps.shared();
    float lr[2];
    ASSERT_EQ(s.rec_ring.pop_into(lr, 2), 2u);
    EXPECT_EQ(lr[0], 0.25f);
    EXPECT_EQ(lr[1], -0.75f);
    ASSERT_EQ(s.bounce_ring.pop_into(lr, 2), 2u);
    EXPECT_EQ(lr[0], 1.f);
    EXPECT_EQ(lr[1], 2.f);
}

TEST(AudioTaps, FullRingRefusesWholeFrames) {
    TapEnds ends = Taps::create(nullptr);
    std::size_t accepted = 0;
    while (ends.audio.rec_push(0.f, 0.f)) ++accepted;
    // A frame takes two samples, left and right, so half as many frames as samples fit.
    EXPECT_EQ(accepted, kTapRingSamples / 2);
    EXPECT_EQ(ends.taps.shared().rec_ring.size(), kTapRingSamples);
    EXPECT_TRUE(ends.audio.bounce_push(0.f, 0.f));  // the other ring is independent
}

TEST(AudioTaps, ControlMessagesKeepOrderPayloadAndBound) {
    TapEnds ends = Taps::create(nullptr);
    EXPECT_TRUE(ends.audio.start_rec(44100));
    EXPECT_TRUE(ends.audio.start_bounce(4, 48000, 384000));
    EXPECT_TRUE(ends.audio.stop_rec(480));
    // Three messages are already queued, so counting starts there and the total must reach the
    // capacity exactly.
    std::size_t sent = 3;
    while (ends.audio.bounce_done(1)) ++sent;
    EXPECT_EQ(sent, kTapControlCapacity);

    RecCtl m;
    SpscRing<RecCtl>& q = ends.taps.shared().control;
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.kind, RecCtlKind::StartRec);
    EXPECT_EQ(m.rate, 44100u);
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.kind, RecCtlKind::StartBounce);
    EXPECT_EQ(m.bars, 4u);
    EXPECT_EQ(m.rate, 48000u);
    EXPECT_EQ(m.frames, 384000u);
    ASSERT_TRUE(q.pop(m));
    EXPECT_EQ(m.kind, RecCtlKind::StopRec);
    EXPECT_EQ(m.frames, 480u);
}

TEST(Taps, ResultQueuesHoldEightAndDropTheNewest) {
    TapEnds ends = Taps::create(nullptr);
    TapShared& s = ends.taps.shared();
    // Ten results are offered and the return value is ignored; 8 and 9 find the queue full, so 0
    // to 7 come back.
    for (std::uint64_t i = 0; i < 10; ++i) s.rec_results.push(RecResult{"take" + std::to_string(i), i});
    for (std::uint64_t i = 0; i < 8; ++i) {
        auto r = ends.taps.pop_rec_result();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->frames, i);
    }
    EXPECT_FALSE(ends.taps.pop_rec_result().has_value());
    EXPECT_FALSE(ends.taps.pop_bounce_result().has_value());
}

// The loop is a plain function without captures, so it reports through these globals. The name is
// written before the flag is set, so a reader that sees true also sees the complete name.
std::atomic<bool> g_loop_ended{false};
char g_loop_thread_name[32] = {};

void wait_for_stop(TapShared&, std::stop_token stop) {
    pthread_getname_np(pthread_self(), g_loop_thread_name, sizeof g_loop_thread_name);
    while (!stop.stop_requested()) std::this_thread::yield();
    g_loop_ended.store(true);
}

TEST(Taps, WriterLoopRunsNamedAndIsJoinedWhenTapsGo) {
    g_loop_ended.store(false);
    // Declared outside the block so that it is still alive after the other end has been destroyed.
    AudioTaps audio;
    {
        TapEnds ends = Taps::create(&wait_for_stop);
        Taps moved = std::move(ends.taps);  // the thread follows the move
        audio = std::move(ends.audio);
    }
    // Read without waiting: it is reliably true only if leaving the block requested the stop and
    // waited for the thread to finish.
    EXPECT_TRUE(g_loop_ended.load());
    EXPECT_STREQ(g_loop_thread_name, "vorel-writer");
    EXPECT_TRUE(audio.rec_push(0.f, 0.f));  // the rings outlive the UI side while the engine holds them
}

}  // namespace
}  // namespace tessaphon
