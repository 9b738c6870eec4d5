// Loop bounce: length and start arithmetic, the frames fed to the tap, and the writer messages.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"
#include "rt/taps.h"

namespace tessaphon {
namespace {

using test::EngineRig;

// Checks that a bounce command yields the right start frame, length and writer messages, and that
// the frames in that range reach the ring. The tests create the tap pair, hand its audio end to a
// rig, queue commands and render. Commands take effect only while blocks are rendered, so engine
// state and messages are read after a render. Messages leave the control queue in sending order,
// so the start is popped before the finish or the cancel.
struct BounceCase {
    const char* name;
    double bounce_bars;  // patch value
    double bpm;
    std::uint32_t bars_arg;
    std::uint32_t expect_bars;
    std::uint64_t expect_length;  // frames at 48 kHz
};

class BounceArithmetic : public ::testing::TestWithParam<BounceCase> {};

TEST_P(BounceArithmetic, StartsAQuarterSecondLaterAndLastsWholeBars) {
    const BounceCase& c = GetParam();
    TapEnds ends = Taps::create(nullptr);
    // The engine gets a pointer into ends, so ends is declared first and outlives the rig.
    EngineRig rig(&ends.audio);
    rig.send(Cmd::set_num(Key::bounceBars, c.bounce_bars));
    rig.send(Cmd::set_num(Key::arpBpm, c.bpm));
    rig.render(1280);
    rig.send(Cmd::bounce(c.bars_arg));
    rig.render(128);
    const Engine& e = *rig.engine;
    EXPECT_TRUE(e.bouncing);
    EXPECT_EQ(e.bounce_bars, c.expect_bars);
    EXPECT_EQ(e.bounce_start, 1280u + 12000u);
    // The length is bars x 4 beats x 60 / BPM x 48000. Four bars at 120 BPM last 8 s, or 384000
    // frames; one bar at tempo 0 counts as 1 BPM, giving 240 s or 11520000 frames.
    EXPECT_EQ(e.bounce_end - e.bounce_start, c.expect_length);
    RecCtl msg;
    ASSERT_TRUE(ends.taps.shared().control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::StartBounce);
    EXPECT_EQ(msg.bars, c.expect_bars);
    EXPECT_EQ(msg.rate, 48000u);
    EXPECT_EQ(msg.frames, c.expect_length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BounceArithmetic,
    ::testing::Values(BounceCase{"FourBarsAt120", 4, 120, 0, 4, 384000},
                      BounceCase{"HalfBarMeansTwo", 0.5, 120, 0, 2, 192000},
                      BounceCase{"PayloadWins", 4, 120, 1, 1, 96000},
                      BounceCase{"RoundedBars", 2.6, 120, 0, 3, 288000},
                      BounceCase{"OddTempoRounds", 1, 100, 0, 1, 115200},
                      BounceCase{"TempoFloorOfOne", 1, 0, 0, 1, 11520000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Bounce, FeedsExactlyTheFramesBetweenStartAndEndThenFinishes) {
    TapEnds ends = Taps::create(nullptr);
    EngineRig rig(&ends.audio);
    rig.send(Cmd::set_num(Key::arpBpm, 240));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(300);
    rig.send(Cmd::bounce(1));  // 1 bar at 240 BPM: 48000 frames, starting at frame 300 + 12000
    // The render ends at frame 80300, past the bounce's end at 60300, so the engine has to finish
    // by itself, with no cancel.
    const std::vector<float> out = rig.render(80000, 100);
    const Engine& e = *rig.engine;
    EXPECT_FALSE(e.bouncing);
    EXPECT_EQ(e.bounce_frames, 48000u);
    auto& shared = ends.taps.shared();
    RecCtl msg;
    ASSERT_TRUE(shared.control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::StartBounce);
    ASSERT_TRUE(shared.control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::BounceDone);
    EXPECT_EQ(msg.frames, 48000u);
    // The ring counts single floats, two for each stereo frame, hence twice 48000.
    ASSERT_EQ(shared.bounce_ring.size(), 96000u);
    // The tap holds the output frames 12300 .. 60299 (out starts at frame 300).
    float first[2];
    ASSERT_EQ(shared.bounce_ring.pop_into(first, 2), 2u);
    EXPECT_EQ(first[0], out[2 * 12000]);
    EXPECT_EQ(first[1], out[2 * 12000 + 1]);
}

TEST(Bounce, SecondBounceOrCancelStopsItAndReportsFrames) {
    TapEnds ends = Taps::create(nullptr);
    EngineRig rig(&ends.audio);
    rig.send(Cmd::bounce(2));
    // Frame 12000 falls 96 frames into a 128-frame block, so the expected count of 8000 also
    // proves that the block holding the start is fed only in part.
    rig.render(20000);
    rig.send(Cmd::bounce(2));  // while running: cancel
    rig.render(128);
    EXPECT_FALSE(rig.engine->bouncing);
    rig.send(Cmd::simple(CmdKind::CancelBounce));  // nothing running: nothing
    rig.render(128);
    auto& control = ends.taps.shared().control;
    RecCtl msg;
    ASSERT_TRUE(control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::StartBounce);
    ASSERT_TRUE(control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::BounceCancel);
    EXPECT_EQ(msg.frames, 20000u - 12000u);
    EXPECT_FALSE(control.pop(msg));
    EXPECT_EQ(rig.engine->snapshot().bounce_left, 0.0f);
}

TEST(Bounce, SequencerRestartsExactlyAtTheBounceStart) {
    TapEnds ends = Taps::create(nullptr);
    EngineRig rig(&ends.audio);
    rig.send(Cmd::flag(CmdKind::Seq, true));
    rig.render(24000);
    const double t = rig.now();
    rig.send(Cmd::bounce(1));
    rig.render(128);
    const Engine& e = *rig.engine;
    // With t at 0.5 s the first step is due at 0.75 s, which is frame 36000, the bounce's own
    // start frame.
    EXPECT_DOUBLE_EQ(e.clock.next_seq_time, t + 0.25);
    EXPECT_EQ(e.clock.seq_step_count, 0u);
    for (std::size_t i = 0; i < e.voice_count(); ++i)
        if (tag_kind(e.voice(i).tag) == TagKind::Seq) {
            EXPECT_TRUE(e.voice(i).released_by(t));
            // Old sequencer notes must be gone 0.1 s before the bounce starts, or their tails
            // would be heard in the loop.
            EXPECT_LE(e.voice(i).release_end, t + 0.15);
        }
    const Snapshot s = rig.engine->snapshot();
    EXPECT_NEAR(s.bounce_left, (static_cast<double>(e.bounce_end) - static_cast<double>(e.pos)) / 48000.0, 1e-4);
}

}  // namespace
}  // namespace tessaphon
