/*
 * Checks how microphone input is sized, mixed to one channel and queued: interleaved frames go in
 * through push_mic_frames, which returns how many mono samples the ring took, and come back out
 * through pop_into or pop.
 */
#include "rt/mic_ring.h"

#include <gtest/gtest.h>

namespace tessaphon {
namespace {

TEST(MicRing, CapacityIsOneSecondButAtLeast48000) {
    EXPECT_EQ(mic_ring_capacity(44100), 48000u);
    EXPECT_EQ(mic_ring_capacity(48000), 48000u);
    EXPECT_EQ(mic_ring_capacity(96000), 96000u);
}

TEST(MicRing, FramesAreAveragedToMono) {
    MicRing ring(16);
    const float stereo[] = {0.5f, -0.25f, 1.0f, 1.0f, -1.0f, 0.0f};
    // The arguments are frames, then channels, so six floats are three stereo frames; the first
    // gives (0.5 - 0.25) / 2 = 0.125.
    EXPECT_EQ(push_mic_frames(ring, stereo, 3, 2), 3u);
    const float four[] = {1.f, 2.f, 3.f, 6.f};
    EXPECT_EQ(push_mic_frames(ring, four, 1, 4), 1u);
    const float mono[] = {0.3f};
    push_mic_frames(ring, mono, 1, 1);
    float got[5];
    ASSERT_EQ(ring.pop_into(got, 5), 5u);
    EXPECT_FLOAT_EQ(got[0], 0.125f);
    EXPECT_FLOAT_EQ(got[1], 1.0f);
    EXPECT_FLOAT_EQ(got[2], -0.5f);
    EXPECT_FLOAT_EQ(got[3], 3.0f);
    EXPECT_EQ(got[4], 0.3f);  // mono passes through untouched
}

TEST(MicRing, FullRingDropsNewSamples) {
    MicRing ring(4);
    const float mono[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(push_mic_frames(ring, mono, 6, 1), 4u);
    float v = 0;
    ring.pop(v);
    EXPECT_EQ(v, 1.0f);
}

}  // namespace
}  // namespace tessaphon
