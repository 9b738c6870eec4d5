/*
 * Drives OutputRender with a probe engine whose samples are frame numbers, so a lost, repeated or
 * reordered frame shows up as a wrong value. The tests cover splitting long buffers into chunks,
 * mapping stereo to the device's channels, feeding microphone samples from the ring and publishing
 * snapshots. Each calls render() directly, with no audio device or second thread.
 */
#include "audio_io/output_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessaphon::audio_io {
namespace {

// Stands in for the engine: writes left = +frame number, right = -(frame number) (counting
// every frame it ever rendered), and remembers chunk sizes and the microphone samples it got.
struct ProbeEngine {
    struct Snap {
        std::uint64_t frames = 0;
        int calls = 0;
    };
    std::uint64_t pos = 0;
    int snapshots = 0;
    std::vector<std::size_t> chunks;
    std::vector<float> mic_seen;

    // Output is interleaved stereo whatever the device has, so half of out.size() is the frame
    // count. pos runs on across calls, which makes chunk seams visible.
    void process(std::span<float> out, std::span<const float> mic) noexcept {
        chunks.push_back(out.size() / 2);
        mic_seen.insert(mic_seen.end(), mic.begin(), mic.end());
        for (std::size_t i = 0; i < out.size() / 2; ++i, ++pos) {
            out[2 * i] = static_cast<float>(pos);
            out[2 * i + 1] = -static_cast<float>(pos);
        }
    }
    Snap snapshot() noexcept { return Snap{pos, ++snapshots}; }
};

TEST(OutputRender, LongBuffersRunInChunksOf4096) {
    ProbeEngine e;
    OutputRender<ProbeEngine> r(e, nullptr, nullptr, 2);
    std::vector<float> out(2 * 10000);
    r.render(out.data(), 10000);
    // 10000 frames split as 4096 + 4096 + 1808, so the last chunk is just the remainder.
    EXPECT_EQ(e.chunks, (std::vector<std::size_t>{4096, 4096, 1808}));
    for (std::size_t i = 0; i < 10000; ++i) {
        ASSERT_EQ(out[2 * i], static_cast<float>(i));
        ASSERT_EQ(out[2 * i + 1], -static_cast<float>(i));
    }
}

struct ChannelCase {
    const char* name;
    unsigned channels;
};

class ChannelMapping : public ::testing::TestWithParam<ChannelCase> {};

// Left and right have opposite signs, so the mono case also proves that the left channel is passed
// through: a mix of both would give 0.
TEST_P(ChannelMapping, LeftRightFirstThenSilence) {
    const unsigned ch = GetParam().channels;
    ProbeEngine e;
    OutputRender<ProbeEngine> r(e, nullptr, nullptr, ch);
    constexpr std::size_t kFrames = 5000;  // crosses a chunk seam
    // The 99 fill makes channels that render() fails to write show up as a mismatch with 0.
    std::vector<float> out(kFrames * ch, 99.0f);
    r.render(out.data(), kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float* f = &out[i * ch];
        ASSERT_EQ(f[0], static_cast<float>(i));
        if (ch >= 2) {
            ASSERT_EQ(f[1], -static_cast<float>(i));
        }
        for (unsigned c = 2; c < ch; ++c) ASSERT_EQ(f[c], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ChannelMapping,
                         ::testing::Values(ChannelCase{"Mono", 1}, ChannelCase{"Stereo", 2}, ChannelCase{"Three", 3},
                                           ChannelCase{"SixChannels", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputRender, MicrophoneSamplesFollowInOrderAndMissingOnesAreSilent) {
    ProbeEngine e;
    MicRing mic(48000);
    // Values start at 1 so that no real sample can be mistaken for the zeros that fill the
    // remaining 512 - 300 = 212 places.
    for (int i = 1; i <= 300; ++i) mic.push(static_cast<float>(i));
    OutputRender<ProbeEngine> r(e, &mic, nullptr, 2);
    std::vector<float> out(2 * 512);
    r.render(out.data(), 512);
    ASSERT_EQ(e.mic_seen.size(), 512u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(e.mic_seen[i], static_cast<float>(i + 1));
    for (int i = 300; i < 512; ++i) ASSERT_EQ(e.mic_seen[i], 0.0f);
}

TEST(OutputRender, FastMicrophoneIsHeldToOneBufferPlus4800Samples) {
    ProbeEngine e;
    MicRing mic(mic_ring_capacity(48000));
    OutputRender<ProbeEngine> r(e, &mic, nullptr, 2);
    std::vector<float> out(2 * 256);
    float next = 0.0f;
    for (int call = 0; call < 50; ++call) {
        for (int i = 0; i < 1024; ++i) mic.push(next++);  // four times faster than consumed
        const std::size_t before = mic.size();
        e.mic_seen.clear();
        r.render(out.data(), 256);
        // Newest samples survive: what was used ends exactly where the kept window starts.
        const std::size_t kept = std::min<std::size_t>(before, 256 + kMicSlackSamples);
        // Samples are consecutive integers, so next - kept is the oldest one retained. On the
        // first call all 1024 are kept and reading starts at 0.
        ASSERT_EQ(e.mic_seen.front(), next - static_cast<float>(kept));
        // The 256 cancels on both sides: once a callback has taken its samples, at most the slack
        // may remain waiting.
        ASSERT_LE(mic.size() + 256, 256 + kMicSlackSamples);
    }
}

// 9000 frames need three chunks, yet calls is 1, and a count of 9000 shows the snapshot was taken
// after the last chunk. The second callback adds 100 frames and exactly one more snapshot.
TEST(OutputRender, PublishesOneSnapshotPerCallbackAfterAllChunks) {
    ProbeEngine e;
    TripleBuffer<ProbeEngine::Snap> snaps;
    OutputRender<ProbeEngine> r(e, nullptr, &snaps, 2);
    std::vector<float> out(2 * 9000);
    r.render(out.data(), 9000);
    ASSERT_TRUE(snaps.update());
    EXPECT_EQ(snaps.read().frames, 9000u);
    EXPECT_EQ(snaps.read().calls, 1);
    r.render(out.data(), 100);
    ASSERT_TRUE(snaps.update());
    EXPECT_EQ(snaps.read().frames, 9100u);
    EXPECT_EQ(snaps.read().calls, 2);
}

}  // namespace
}  // namespace tessaphon::audio_io
