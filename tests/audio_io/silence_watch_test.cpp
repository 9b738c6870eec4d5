// The silence rule on callback timelines: the stall of a fresh PulseAudio null sink (measured:
// a dozen buffers at once, then up to two seconds of nothing, then bursts every 105 ms) is not a
// loss, while callbacks that stop after flowing are one within the rule's second.
#include "audio_io/silence_watch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace tessaphon::audio_io {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Callback times in milliseconds from the stream's start.
std::vector<std::int64_t> regular(std::int64_t from_ms, std::int64_t to_ms, std::int64_t every_ms) {
    std::vector<std::int64_t> t;
    for (std::int64_t at = from_ms; at < to_ms; at += every_ms) t.push_back(at);
    return t;
}

// A fresh null sink: 14 buffers at once, a stall, then 10 buffers every 105 ms until `end_ms`.
std::vector<std::int64_t> null_sink(std::int64_t stall_ms, std::int64_t end_ms) {
    std::vector<std::int64_t> t(14, 0);
    for (std::int64_t burst = stall_ms; burst < end_ms; burst += 105)
        for (int i = 0; i < 10; ++i) t.push_back(burst);
    return t;
}

struct Timeline {
    const char* name;
    std::int64_t period_ms;              // one buffer
    std::vector<std::int64_t> callbacks;  // ms, ascending
    std::int64_t checks_pause_from_ms, checks_pause_to_ms;  // the window stands still (-1: never)
    std::optional<std::int64_t> lost_from_ms, lost_by_ms;    // none: never silent
};
constexpr std::int64_t kNoPause = -1;
constexpr std::nullopt_t kNeverLost = std::nullopt;
void PrintTo(const Timeline& t, std::ostream* os) { *os << t.name; }

// Replays the timeline with the window checking every 16 ms for 6 s; the first check that calls
// the output silent, in ms.
std::optional<std::int64_t> first_silent_check(const Timeline& t) {
    SilenceWatch watch;
    const std::int64_t origin = 1'000'000 * kMs;  // steady clocks do not start at zero
    watch.reset(t.period_ms * kMs);
    std::size_t next = 0;
    for (std::int64_t now = 0; now <= 6000; ++now) {
        while (next < t.callbacks.size() && t.callbacks[next] <= now) watch.on_callback(origin + t.callbacks[next++] * kMs);
        const bool paused = now >= t.checks_pause_from_ms && now < t.checks_pause_to_ms;
        if (now % 16 == 0 && !paused && watch.silent(origin + now * kMs)) return now;
    }
    return std::nullopt;
}

class SilenceRule : public ::testing::TestWithParam<Timeline> {};

TEST_P(SilenceRule, CallsLossOnlyAfterFlowStops) {
    const Timeline& t = GetParam();
    const std::optional<std::int64_t> at = first_silent_check(t);
    if (!t.lost_from_ms) {
        EXPECT_FALSE(at.has_value()) << "called silent at " << *at << " ms";
        return;
    }
    ASSERT_TRUE(at.has_value()) << "never called silent";
    EXPECT_GE(*at, *t.lost_from_ms);
    EXPECT_LE(*at, *t.lost_by_ms);
}

std::vector<std::int64_t> flowing_until(std::int64_t end_ms) { return regular(0, end_ms, 10); }

INSTANTIATE_TEST_SUITE_P(
    Timelines, SilenceRule,
    ::testing::Values(
        Timeline{"FreshNullSinkStallsTwoSecondsAfterItsFirstBuffers", 10, null_sink(1900, 6000), kNoPause, kNoPause, kNeverLost, kNeverLost},
        Timeline{"NullSinkThatNeverGetsGoingIsLeftToTheErrorChecks", 10, std::vector<std::int64_t>(14, 0), kNoPause, kNoPause, kNeverLost, kNeverLost},
        Timeline{"StallOfAReopenedStreamAfterHalfASecondOfFlow", 10, [] {
                     auto t = regular(0, 500, 10);
                     for (std::int64_t at : regular(2200, 6000, 10)) t.push_back(at);
                     return t;
                 }(),
                 kNoPause, kNoPause, kNeverLost, kNeverLost},
        // Lost within the rule's second (plus one check) after the last callback.
        Timeline{"CallbacksStopAfterFlowing", 10, flowing_until(2500), kNoPause, kNoPause, 3490, 3520},
        Timeline{"NullSinkStopsAfterItGotGoing", 10, null_sink(1900, 4000), kNoPause, kNoPause, 4890, 5020},
        // The whole process stood still for 2 s: the callbacks get a second from the next check.
        Timeline{"ProcessPauseThenCallbacksResume", 10,
                 [] {
                     auto t = regular(0, 2000, 10);
                     for (std::int64_t at : regular(4300, 6000, 10)) t.push_back(at);
                     return t;
                 }(),
                 2000, 4000, kNeverLost, kNeverLost},
        Timeline{"ProcessPauseAndCallbacksNeverResume", 10, flowing_until(2000), 2000, 4000, 5000, 5020},
        // Buffers of 300 ms: the rule waits four of them.
        Timeline{"LongBuffersAreNotSilence", 300, regular(0, 6000, 300), kNoPause, kNoPause, kNeverLost, kNeverLost},
        Timeline{"LongBuffersThatStop", 300, regular(0, 3000, 300), kNoPause, kNoPause, 3900, 4020}),
    [](const ::testing::TestParamInfo<Timeline>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::audio_io
