// The audio path under RealtimeSanitizer. Engine::process is `[[clang::nonblocking]]`, so in this
// clang build every call of it is a real-time section: an allocation, free, lock, wait or system
// call reached from it aborts the test with a report and a stack. The scripts are the ones the
// allocation-hook test plays; this build also catches what that hook cannot see.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "audio_io/output_render.h"
#include "engine/snapshot.h"
#include "rt/mic_ring.h"
#include "rt/realtime.h"
#include "rt/triple_buffer.h"
#include "rt_safety/engine_scripts.h"

namespace tessaphon {
namespace {

using test::Rig;
using test::Script;
using test::Step;

// The device callbacks' bodies, as real-time sections of their own so that what they do around
// Engine::process (microphone ring, snapshot publication) is checked too.
void input_callback(MicRing& ring, const float* frames, std::size_t n) noexcept TESSAPHON_NONBLOCKING {
    push_mic_frames(ring, frames, n, 1);
}
void output_callback(audio_io::OutputRender<Engine>& render, float* out, std::size_t n) noexcept TESSAPHON_NONBLOCKING {
    render.render(out, n);
}

class EngineRtsan : public ::testing::TestWithParam<Script> {};

TEST_P(EngineRtsan, PerformanceStaysRealtimeSafe) {
    Rig rig;
    MicRing mic_ring(mic_ring_capacity(test::kRate));
    TripleBuffer<Snapshot> snapshots;
    audio_io::OutputRender<Engine> render(rig.engine, &mic_ring, &snapshots, 2);
    rig.warm_up();  // already checked: the first callbacks run on the audio thread too
    std::vector<Step> steps = GetParam().build();
    const test::PerformanceResult r = rig.play(steps, [&] {
        input_callback(mic_ring, rig.mic.data(), rig.mic.size());
        output_callback(render, rig.out.data(), test::kCallFrames);
    });
    EXPECT_EQ(r.refused, 0u);
    EXPECT_EQ(rig.queue.audio_frees(), 0u);
    EXPECT_TRUE(r.finite);
    // Every script plays notes: silence would mean the checked path was never exercised.
    EXPECT_GT(r.peak, 1e-3f);
    EXPECT_TRUE(snapshots.update());
    EXPECT_GT(snapshots.read().time, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineRtsan, ::testing::ValuesIn(test::engine_scripts()),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

// The check itself: with the return path full, the engine must free a payload on the audio
// thread. The sanitizer has to report that, so a build that lost the instrumentation or the
// attribute on Engine::process fails here instead of passing every script silently.
TEST(RealtimeSanitizerDeathTest, FreeOnTheAudioPathIsReported) {
    EXPECT_DEATH(
        {
            Rig rig;
            for (std::size_t i = 0; i < CmdQueue::kReturnCapacity; ++i) rig.queue.send(Cmd::set_str(Key::vMode, "poly"));
            rig.render();  // every payload handed back: the return path is now full
            rig.queue.send(Cmd::set_str(Key::vMode, "mono"));
            rig.render();
        },
        "real-time unsafe function `free`");
}

}  // namespace
}  // namespace tessaphon
