/*
 * Checks how a list of tap times in milliseconds is kept and turned into a tempo. record_tap
 * appends to the caller's list and trims or restarts it, and tap_bpm reads such a list without
 * needing any other state. The table feeds tap_bpm directly; the last test runs both in turn.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "clock/tap_tempo.h"

namespace tessaphon {
namespace {

struct TapCase {
    std::string name;
    std::vector<double> taps_ms;
    std::optional<int> bpm;
};

class TapBpm : public ::testing::TestWithParam<TapCase> {};

// The expected tempo is 60000 / median interval, rounded and held to 40..240: 550 ms gives 109.09,
// so 109, while 100 ms gives 600, so 240.
TEST_P(TapBpm, MedianIntervalTempo) { EXPECT_EQ(tap_bpm(GetParam().taps_ms), GetParam().bpm); }

INSTANTIATE_TEST_SUITE_P(
    Taps, TapBpm,
    ::testing::Values(TapCase{"NoTaps", {}, std::nullopt}, TapCase{"OneTap", {100}, std::nullopt},
                      TapCase{"TwoTaps500msApart", {0, 500}, 120},
                      TapCase{"OddCountMedian", {0, 300, 700, 1000}, 200},       // 300 400 300 -> 300
                      TapCase{"EvenCountMeanOfMiddle", {0, 400, 900, 1500, 2200}, 109},  // 400 500 600 700 -> 550
                      TapCase{"StrayTapIgnored", {0, 500, 1000, 1100, 1600}, 120},  // 500 500 100 500 -> 500
                      TapCase{"RoundsHalfAwayFromZero", {0, 960}, 63},             // 62.5
                      TapCase{"ClampedFast", {0, 100}, 240}, TapCase{"ClampedSlow", {0, 1999}, 40},
                      TapCase{"ZeroIntervalIsFastest", {5, 5}, 240}),
    [](const auto& info) { return info.param.name; });

TEST(RecordTap, KeepsFiveNewestAndResetsAfterLongPause) {
    std::vector<double> taps;
    // Seven taps from 1000 to 4000 ms; the two oldest, 1000 and 1500, must drop out.
    for (int i = 0; i < 7; ++i) record_tap(taps, 1000.0 + 500.0 * i);
    EXPECT_EQ(taps, (std::vector<double>{2000, 2500, 3000, 3500, 4000}));
    record_tap(taps, 6000.0);  // exactly 2 s: still the same measurement
    EXPECT_EQ(taps.size(), 5u);
    EXPECT_EQ(taps.back(), 6000.0);
    record_tap(taps, 8000.5);  // more than 2 s: starts over, "tap..." again
    EXPECT_EQ(taps, (std::vector<double>{8000.5}));
    EXPECT_FALSE(tap_bpm(taps));
}

}  // namespace
}  // namespace tessaphon
