// External MIDI clock: tempo from fed timing clocks (steady, jittered, ramped, restarted) and the
// transport bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "midi_in/clock_in.h"
#include "rt/wyrand.h"

namespace tessaphon::midi {
namespace {

// Feeds `beats` beats of clock at `bpm` from `t0`, each tick late by up to `jitter_s`; returns
// the time after the last tick.
double feed(ClockFollower& f, double t0, double bpm, double beats, double jitter_s = 0.0, std::uint64_t seed = 1) {
    WyRand rng{seed};
    const double dt = 60.0 / (bpm * kClocksPerBeat);
    const int ticks = static_cast<int>(beats * kClocksPerBeat);
    for (int i = 0; i < ticks; ++i) {
        const double late = jitter_s * static_cast<double>(rng.next() >> 11) * (1.0 / 9007199254740992.0);
        f.tick(t0 + i * dt + late);
    }
    return t0 + ticks * dt;
}

struct TempoCase {
    const char* name;
    double bpm, jitter_s, tolerance_bpm;
};
class ClockTempo : public ::testing::TestWithParam<TempoCase> {};

TEST_P(ClockTempo, SettlesOnTheSendersTempo) {
    ClockFollower f;
    feed(f, 10.0, GetParam().bpm, 8.0, GetParam().jitter_s);
    EXPECT_NEAR(f.bpm(), GetParam().bpm, GetParam().tolerance_bpm);
}
// 5.3 ms: one period of a JACK server at 256 frames, where every tick of a period gets one time.
INSTANTIATE_TEST_SUITE_P(Senders, ClockTempo,
                         ::testing::Values(TempoCase{"steady_120", 120.0, 0.0, 1e-6}, TempoCase{"steady_61_5", 61.5, 0.0, 1e-6},
                                           TempoCase{"jack_period_jitter_128", 128.0, 256.0 / 48000.0, 0.6},
                                           TempoCase{"jack_period_jitter_174", 174.0, 256.0 / 48000.0, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClockFollow, NothingBeforeAFewTicksThenTheTempo) {
    ClockFollower f;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.tick(i * 0.02), 0.0);
    double bpm = 0.0;
    for (int i = 3; i < 6; ++i) bpm = f.tick(i * 0.02);
    EXPECT_NEAR(bpm, 125.0, 1e-9);  // 20 ms a tick
}

TEST(ClockFollow, AStepJumpsAndASmallChangeGlides) {
    ClockFollower f;
    double t = feed(f, 0.0, 100.0, 4.0);
    // A jump of 20 %: taken at once (within the beat the measurement spans).
    t = feed(f, t, 120.0, 1.5);
    EXPECT_NEAR(f.bpm(), 120.0, 0.5);
    // 2 %: on its way after one tick, there after a few beats.
    const double after_one = (feed(f, t, 122.4, 1.0 / kClocksPerBeat), f.bpm());
    EXPECT_LT(after_one, 121.0);
    feed(f, t + 60.0 / (122.4 * kClocksPerBeat), 122.4, 6.0);
    EXPECT_NEAR(f.bpm(), 122.4, 0.05);
}

TEST(ClockFollow, AGapStartsAfreshInsteadOfAveragingItIn) {
    ClockFollower f;
    const double t = feed(f, 0.0, 90.0, 4.0);
    feed(f, t + 5.0, 150.0, 0.5);
    EXPECT_NEAR(f.bpm(), 150.0, 1e-6);
}

TEST(ClockFollow, TransportBytes) {
    const std::vector<std::pair<std::vector<unsigned char>, std::optional<Transport>>> cases = {
        {{0xFA}, Transport::Start}, {{0xFB}, Transport::Continue}, {{0xFC}, Transport::Stop},
        {{0xF8}, std::nullopt},     {{0xFA, 0x00}, std::nullopt},  {{}, std::nullopt}};
    for (const auto& [bytes, want] : cases) EXPECT_EQ(transport_of(bytes), want) << int(bytes.empty() ? -1 : bytes[0]);
    EXPECT_TRUE(is_timing_clock(std::vector<unsigned char>{0xF8}));
}

}  // namespace
}  // namespace tessaphon::midi
