// Per-voice clock operations on a bare voice: slide retune and level drift.
#include "clock/retune.h"
#include "tuning/tuning_table.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaphon {
namespace {

Voice make_voice() {
    VoiceConfig cfg;
    cfg.freq = cfg.glide_from = 261.6255653;
    return Voice(cfg);
}

TEST(RetuneVoice, GlidesPitchAndTrackedAmRate) {
    P p = P::init();
    p.set_str(Key::amTrack, "ratio");
    p.set_num(Key::amRatio, 2.0);
    Voice v = make_voice();
    retune_voice(v, p, 72.0f, equal_tempered_hz(72), 1.0, 0.05);
    EXPECT_NEAR(v.freq.eval(1.0), 261.6255653, 1e-6);
    EXPECT_NEAR(v.freq.eval(1.025), (261.6255653 + 523.2511306) / 2, 1e-6);
    EXPECT_NEAR(v.freq.eval(1.05), 523.2511306, 1e-6);
    EXPECT_NEAR(v.am_rate.eval(1.05), 1046.5022612, 1e-6);
    EXPECT_NEAR(target_freq(v), 523.2511306, 1e-6);
    EXPECT_EQ(v.note, 72.0f);
}

TEST(RetuneVoice, FixedAmRateIgnoresTheNote) {
    P p = P::init();
    p.set_str(Key::amTrack, "fixed");
    p.set_num(Key::amRateHz, 30.0);
    Voice v = make_voice();
    retune_voice(v, p, 84.0f, equal_tempered_hz(84), 0.0, 0.01);
    EXPECT_NEAR(v.am_rate.eval(0.5), 30.0, 1e-9);
}

struct DriftCase {
    std::string name;
    std::string mode;
    unsigned carriers;  // operator n at bit n, in the voice's routing
    unsigned active;    // operators the routing uses
    std::array<double, 4> lvl;
    std::array<double, 4> offsets;
    std::array<double, 4> expected;  // 33 where the level is left as it was
};

class DriftApply : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftApply, LevelsClampAndFollowTheVoicesRouting) {
    const auto& c = GetParam();
    P p = P::init();
    p.set_str(Key::mode, c.mode);
    p.set_num(Key::algo, 1);  // the classic number plays no part: the routing decides
    const Key keys[4] = {Key::lvl1, Key::lvl2, Key::lvl3, Key::lvl4};
    for (int k = 0; k < 4; ++k) p.set_num(keys[k], c.lvl[k]);
    Voice v = make_voice();
    for (std::size_t e = 1; e <= 6; ++e) {
        v.graph.is_carrier[e] = (c.carriers >> e) & 1u;
        v.graph.is_active[e] = (c.active >> e) & 1u;
        v.level[e - 1].reset(33.0);
    }
    v.level[4].set_value_at(55.0, 0.0);
    drift_apply_voice(v, p, c.offsets, 0.5);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(v.level[k].eval(0.6), c.expected[k]) << "operator " << k + 1;
    EXPECT_DOUBLE_EQ(v.level[4].eval(0.6), 55.0) << "operator 5 never drifts";
}

constexpr unsigned kAll = 0b1111110;

INSTANTIATE_TEST_SUITE_P(
    Cases, DriftApply,
    ::testing::Values(DriftCase{"fm_clamps", "fm", 0b10, kAll, {95, 10, 0, 50}, {18, -18, 18, 0}, {100, 0, 0, 50}},
                      DriftCase{"am_carriers_1_4", "am", 0b10010, kAll, {80, 80, 80, 80}, {5, 5, 5, 5}, {85, 0, 0, 85}},
                      DriftCase{"am_carriers_1_3", "am", 0b1010, kAll, {80, 80, 80, 80}, {0, 0, 0, 0}, {80, 0, 80, 0}},
                      // Every operator a carrier (the DX7 32 routing) with `algo` still at 1.
                      DriftCase{"am_all_carriers", "am", kAll, kAll, {80, 70, 60, 50}, {1, 1, 1, 1}, {81, 71, 61, 51}},
                      DriftCase{"am_only_first", "am", 0b10, kAll, {80, 80, 80, 80}, {0, 0, 0, 0}, {80, 0, 0, 0}},
                      // Operators 3 and 4 unused: never written, so their events cannot pile up.
                      DriftCase{"two_operators", "fm", 0b10, 0b110, {80, 60, 40, 20}, {2, 2, 2, 2}, {82, 62, 33, 33}}),
    [](const auto& info) { return info.param.name; });

TEST(DriftApply, ReleasingVoiceIsLeftAlone) {
    P p = P::init();
    Voice v = make_voice();
    v.level[0].set_value_at(42.0, 0.0);
    v.release_at = 0.2;
    drift_apply_voice(v, p, {10, 10, 10, 10}, 0.5);
    EXPECT_DOUBLE_EQ(v.level[0].eval(1.0), 42.0);
}

}  // namespace
}  // namespace tessaphon
