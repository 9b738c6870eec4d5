// The output callback body touches no heap once running: chunking, microphone ring, snapshot
// publication and the recorder tap, driven with callbacks of every size. The engine here is a
// heap-free stand-in so that only this layer is measured (the engine has its own such tests).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio_io/output_render.h"
#include "engine/snapshot.h"
#include "rt/taps.h"
#include "support/alloc_hook.h"

namespace tessaphon::audio_io {
namespace {

// Writes a ramp, offers every frame to the recorder like the engine does, fills a full Snapshot.
struct TappingEngine {
    AudioTaps* taps = nullptr;
    std::uint64_t pos = 0, recorded = 0;
    float mic_sum = 0.0f;

    void process(std::span<float> out, std::span<const float> mic) noexcept {
        for (float m : mic) mic_sum += m;
        for (std::size_t i = 0; i < out.size() / 2; ++i, ++pos) {
            out[2 * i] = out[2 * i + 1] = static_cast<float>(pos % 100) / 100.0f;
            recorded += taps->rec_push(out[2 * i], out[2 * i + 1]) ? 1 : 0;
        }
    }
    Snapshot snapshot() noexcept {
        Snapshot s;
        s.scope.fill(0.5f);
        s.time = static_cast<double>(pos) / 48000.0;
        return s;
    }
};

TEST(OutputRenderRealtime, CallbacksOfEverySizeTouchNoHeap) {
    TapEnds taps = Taps::create(nullptr);
    TappingEngine engine{&taps.audio};
    MicRing mic(mic_ring_capacity(48000.0));
    auto snapshots = std::make_unique<TripleBuffer<Snapshot>>();
    OutputRender<TappingEngine> render(engine, &mic, snapshots.get(), 6);
    std::vector<float> out(6 * 10000);
    std::vector<float> mic_in(2 * 512, 0.25f);
    taps.audio.start_rec(48000);

    test::reset_alloc_counts();
    std::uint64_t frames_total = 0;
    {
        test::RealtimeScope rt;
        for (std::size_t frames : {1u, 64u, 512u, 4096u, 10000u, 300u}) {
            push_mic_frames(mic, mic_in.data(), 512, 2);
            render.render(out.data(), frames);
            frames_total += frames;
        }
        taps.audio.stop_rec(engine.recorded);
    }
    const test::AllocCounts c = test::alloc_counts();
    EXPECT_EQ(c.allocs, 0u);
    EXPECT_EQ(c.frees, 0u);

    EXPECT_EQ(engine.recorded, frames_total);
    EXPECT_EQ(taps.taps.shared().rec_ring.size(), 2 * frames_total);
    // Every microphone sample reached the engine once, except the 212 still waiting in the ring.
    EXPECT_EQ(mic.size(), 212u);
    EXPECT_FLOAT_EQ(engine.mic_sum, (6 * 512 - 212) * 0.25f);
    ASSERT_TRUE(snapshots->update());
    EXPECT_DOUBLE_EQ(snapshots->read().time, static_cast<double>(frames_total) / 48000.0);
}

}  // namespace
}  // namespace tessaphon::audio_io
