// DC at the output: every factory preset and 1000 SURPRISE patches play a chord that is held,
// released and left to fade; the mean of everything that reaches the device stays below -60 dB
// of full scale. Before the DC blocker SURPRISE patches reached 0.127 (-18 dB).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "state/presets.h"
#include "state/sanitize.h"
#include "state/surprise.h"

namespace tessaphon {
namespace {

constexpr double kMinus60Db = 0.001;

struct DcReading {
    double mean_l = 0.0, mean_r = 0.0;
    double seconds = 0.0;
};

// A three-note chord held for 0.5 s, then rendered until every voice has ended and the output has
// stayed below -80 dB for 0.3 s (at most 8 s in all), in device buffers of 512 frames. A render cut
// off while a note or a reverb tail still sounds would count the offset the blockers have yet to
// take away.
DcReading play_chord(const P& patch, double rate) {
    CmdQueue queue;
    auto engine = std::make_unique<Engine>(rate, queue);
    engine->offline_rebuilds = true;
    queue.push(Cmd::load_patch(patch));
    for (const int n : {48, 55, 64}) queue.push(Cmd::key_down(static_cast<std::uint8_t>(n), 1.0f));
    std::vector<float> out(2 * 512);
    double sum_l = 0.0, sum_r = 0.0;
    std::uint64_t frames = 0, quiet_frames = 0;
    bool released = false;
    const auto limit = static_cast<std::uint64_t>(8.0 * rate);
    while (frames < limit && quiet_frames < static_cast<std::uint64_t>(0.3 * rate)) {
        if (!released && frames >= static_cast<std::uint64_t>(0.5 * rate)) {
            for (const int n : {48, 55, 64}) queue.push(Cmd::key_up(static_cast<std::uint8_t>(n)));
            released = true;
        }
        engine->process(out, {});
        queue.collect();
        float block_peak = 0.0f;
        for (std::size_t i = 0; i < 512; ++i) {
            sum_l += out[2 * i];
            sum_r += out[2 * i + 1];
            block_peak = std::max({block_peak, std::fabs(out[2 * i]), std::fabs(out[2 * i + 1])});
        }
        frames += 512;
        // Quiet: every voice gone and the echo and reverb tails below -80 dB.
        if (released && engine->voice_count() == 0 && block_peak < 1e-4f) quiet_frames += 512;
        else quiet_frames = 0;
    }
    const double n = static_cast<double>(frames);
    return {sum_l / n, sum_r / n, n / rate};
}

TEST(DcOutput, EveryPresetStaysBelowMinus60Db) {
    for (const Preset& preset : PRESETS) {
        P p = P::init();
        apply_preset(p, preset);
        const DcReading dc = play_chord(p, 48000.0);
        EXPECT_LT(std::max(std::fabs(dc.mean_l), std::fabs(dc.mean_r)), kMinus60Db)
            << preset.name << ": mean " << dc.mean_l << " / " << dc.mean_r << " over " << dc.seconds << " s";
    }
}

// Shards of 125 seeds so that ctest can spread them over the cores.
class DcOutputSurprise : public ::testing::TestWithParam<int> {};

TEST_P(DcOutputSurprise, ThousandSurprisePatchesStayBelowMinus60Db) {
    const int first = GetParam();
    double worst = 0.0;
    for (int seed = first; seed < first + 125; ++seed) {
        WyRand rng{static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1};
        P p = P::init();
        apply_preset(p, sanitize_patch(surprise_diff(rng)));
        const DcReading dc = play_chord(p, 22050.0);  // the blocker is rate-independent; keep it quick
        const double m = std::max(std::fabs(dc.mean_l), std::fabs(dc.mean_r));
        worst = std::max(worst, m);
        EXPECT_LT(m, kMinus60Db) << "surprise seed " << seed << ": mean " << dc.mean_l << " / " << dc.mean_r << " over " << dc.seconds << " s";
    }
    RecordProperty("worst_dc", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Seeds, DcOutputSurprise, ::testing::Range(0, 1000, 125),
                         [](const auto& info) { return "from" + std::to_string(info.param); });

}  // namespace
}  // namespace tessaphon
