// Division tables: step lengths, synced LFO rates and delay times.
#include "clock/divisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tessaphon {
namespace {

// Checks the functions that turn a division name and a tempo into seconds or hertz, using tables
// of worked results. The LFO and delay lookups return an optional, empty when that use does not
// offer the division, whereas the step length lookup returns a plain number and falls back to a
// sixteenth. Zero and NaN tempos are included because they would otherwise lead to a division by
// zero or spread into the audio timing. The pattern hash is compared with fixed values at the end.
struct SyncCase {
    std::string name;
    std::string division;
    double bpm;
    std::optional<double> lfo_hz;
    std::optional<double> delay_s;
};

class SyncTable : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SyncTable, LfoAndDelayColumns) {
    const auto& c = GetParam();
    const auto hz = lfo_sync_hz_for(c.division, c.bpm);
    const auto sec = dly_sync_sec_for(c.division, c.bpm);
    // Presence is compared first, and fatally, so the expected optionals dereferenced below are
    // known to hold a value whenever the results do.
    ASSERT_EQ(hz.has_value(), c.lfo_hz.has_value());
    ASSERT_EQ(sec.has_value(), c.delay_s.has_value());
    if (hz) {
        EXPECT_NEAR(*hz, *c.lfo_hz, 1e-12);
    }
    if (sec) {
        EXPECT_NEAR(*sec, *c.delay_s, 1e-12);
    }
}

// At 120 bpm a quarter lasts 60 / 120 = 0.5 s, so its rate is 2 Hz; the dotted eighth is 0.25 *
// 1.5 = 0.375 s and the triplet 0.25 * 2 / 3 = 1/6 s. At 1000 bpm a sixteenth would last 0.015 s,
// which the clamp raises to 0.03 s, while the LFO rate stays at 66.7 Hz.
INSTANTIATE_TEST_SUITE_P(
    Divisions, SyncTable,
    ::testing::Values(SyncCase{"whole_120", "1/1", 120, 0.5, std::nullopt},
                      SyncCase{"half_120", "1/2", 120, 1.0, std::nullopt},
                      SyncCase{"quarter_120", "1/4", 120, 2.0, 0.5},
                      SyncCase{"eighth_120", "1/8", 120, 4.0, 0.25},
                      SyncCase{"dotted_eighth_120", "1/8.", 120, std::nullopt, 0.375},
                      SyncCase{"eighth_triplet_120", "1/8T", 120, std::nullopt, 1.0 / 6.0},
                      SyncCase{"sixteenth_120", "1/16", 120, 8.0, 0.125},
                      SyncCase{"off", "off", 120, std::nullopt, std::nullopt},
                      SyncCase{"unknown_text", "1/3", 120, std::nullopt, std::nullopt},
                      SyncCase{"case_matters", "1/8t", 120, std::nullopt, std::nullopt},
                      // Delay time clamps to [0.03, 2] s; LFO rates are never clamped.
                      SyncCase{"zero_tempo_clamps_delay", "1/4", 0, 0.0, 2.0},
                      SyncCase{"fast_tempo_clamps_delay", "1/16", 1000, 1000.0 / 15, 0.03}),
    [](const auto& info) { return info.param.name; });

TEST(SyncTable, NanTempoGivesSlowestDelayNotNan) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails ordinary comparisons and can slip through a plain clamp, so this pins the result
    // to the upper limit.
    EXPECT_DOUBLE_EQ(*dly_sync_sec_for("1/4", nan), 2.0);
    EXPECT_TRUE(std::isnan(*lfo_sync_hz_for("1/4", nan))) << "LFO rates pass the tempo through unclamped";
}

struct StepCase {
    std::string name;
    std::string division;
    double bpm;
    double seconds;
};

class StepLength : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepLength, Seconds) {
    EXPECT_NEAR(step_dur_secs(GetParam().division, GetParam().bpm), GetParam().seconds, 1e-12);
}

// An unlisted name counts as a sixteenth: "1/8." at 90 bpm gives 60 / 90 * 0.25 = 0.167 s, not the
// 0.5 s of a dotted eighth. Zero tempo is raised to 0.000001 bpm, which keeps the step finite at
// 60 million seconds.
INSTANTIATE_TEST_SUITE_P(Divisions, StepLength,
                         ::testing::Values(StepCase{"quarter", "1/4", 120, 0.5},
                                           StepCase{"eighth", "1/8", 120, 0.25},
                                           StepCase{"eighth_triplet", "1/8T", 120, 0.5 / 3},
                                           StepCase{"sixteenth", "1/16", 120, 0.125},
                                           StepCase{"sixteenth_triplet", "1/16T", 120, 0.5 / 6},
                                           StepCase{"thirty_second", "1/32", 120, 0.0625},
                                           StepCase{"unknown_is_sixteenth", "1/1", 120, 0.125},
                                           StepCase{"dotted_not_a_step", "1/8.", 90, 60.0 / 90 * 0.25},
                                           StepCase{"zero_tempo_floor", "1/4", 0, 60.0 / 0.000001}),
                         [](const auto& info) { return info.param.name; });

TEST(PatternHash, Fnv1aReferenceValues) {
    // Published FNV-1a 64 test vectors.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    // FNV-1a XORs the byte in before it multiplies; swapping the two steps would change this
    // value.
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

}  // namespace
}  // namespace tessaphon
