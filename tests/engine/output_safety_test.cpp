// The device always gets finite samples within full scale: extreme filter modulation, hot
// envelopes, and effects or inputs that turn non-finite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/engine_rig.h"

namespace tessaphon {
namespace {

using test::EngineRig;

struct Setting {
    Key key;
    const char* text;  // string value, or null for `num`
    double num;
};

struct SafetyCase {
    const char* name;
    std::vector<Setting> settings;
    double seconds;
};

double peak_of(std::span<const float> x) {
    double p = 0.0;
    for (float v : x) p = std::max(p, std::fabs(static_cast<double>(v)));
    return p;
}

bool all_finite(std::span<const float> x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

class OutputSafety : public ::testing::TestWithParam<SafetyCase> {};

// C4 for two seconds, then E4 at 8 s (or at 3/4 of a shorter render) for one second.
TEST_P(OutputSafety, FiniteWithinFullScaleAndLaterNotesStillSound) {
    const SafetyCase& c = GetParam();
    EngineRig rig;
    for (const Setting& s : c.settings)
        rig.send(s.text != nullptr ? Cmd::set_str(s.key, s.text) : Cmd::set_num(s.key, s.num));
    const auto frames = [](double s) { return static_cast<std::size_t>(s * EngineRig::kRate); };
    const double second_at = c.seconds >= 12.0 ? 8.0 : c.seconds * 0.75;
    rig.send(Cmd::key_down(60, 1.0f));
    std::vector<float> out = rig.render(frames(2.0));
    rig.send(Cmd::key_up(60));
    auto more = rig.render(frames(second_at - 2.0));
    out.insert(out.end(), more.begin(), more.end());
    rig.send(Cmd::key_down(64, 1.0f));
    more = rig.render(frames(c.seconds - second_at));
    out.insert(out.end(), more.begin(), more.end());

    ASSERT_TRUE(all_finite(out));
    EXPECT_LE(peak_of(out), 1.0);
    const std::span<const float> second(out.data() + 2 * frames(second_at + 0.1), 2 * frames(0.3));
    EXPECT_GT(test::rms(second), 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Patches, OutputSafety,
    ::testing::Values(
        // A 30 Hz square LFO swinging the cutoff by three octaves at 24 dB resonance.
        SafetyCase{"square_lfo_on_resonant_filter",
                   {{Key::lfoDest, "filter", 0}, {Key::lfoWave, "square", 0}, {Key::lfoAmt, nullptr, 100},
                    {Key::lfoRate, nullptr, 30}, {Key::res, nullptr, 24}},
                   12.0},
        SafetyCase{"square_lfo_on_filter",
                   {{Key::lfoDest, "filter", 0}, {Key::lfoWave, "square", 0}, {Key::lfoAmt, nullptr, 100},
                    {Key::lfoRate, nullptr, 30}},
                   3.0},
        // The filter envelope's fast opening gets past the limiter's attack.
        SafetyCase{"hot_filter_envelope", {{Key::fltEnvAmt, nullptr, 4800}}, 3.0},
        SafetyCase{"sh_lfo2_on_resonant_filter",
                   {{Key::lfo2Dest, "filter", 0}, {Key::lfo2Wave, "sh", 0}, {Key::lfo2Amt, nullptr, 100},
                    {Key::lfo2Rate, nullptr, 20}, {Key::res, nullptr, 24}, {Key::volume, nullptr, 100}},
                   3.0}),
    [](const auto& info) { return std::string(info.param.name); });

// An effect whose memory holds a NaN is cleared, and the sound comes back.
TEST(OutputSafety, PoisonedEffectsAreResetAndTheDeviceNeverSeesNaN) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::dlyMix, 50));
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(4800);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Engine& e = *rig.engine;
    e.delay.process(e.now(), nan, nan);
    e.chorus.process(e.now(), nan, nan);
    e.tilt[0].low.tick(nan);
    const auto out = rig.render(24000);
    ASSERT_TRUE(all_finite(out));
    EXPECT_GT(test::rms(std::span<const float>(out).subspan(24000)), 0.01);
}

TEST(OutputSafety, NonFiniteMicrophoneSamplesAreDropped) {
    EngineRig rig;
    rig.send(Cmd::flag(CmdKind::MicRing, true));
    rig.send(Cmd::key_down(60, 1.0f));
    std::vector<float> mic(4800, 0.25f);
    mic[100] = std::numeric_limits<float>::infinity();
    mic[200] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> out(2 * mic.size());
    for (std::size_t i = 0; i < mic.size(); i += 128) {
        const std::size_t n = std::min<std::size_t>(128, mic.size() - i);
        rig.engine->process(std::span<float>(out).subspan(2 * i, 2 * n), std::span<const float>(mic).subspan(i, n));
    }
    ASSERT_TRUE(all_finite(out));
    EXPECT_GT(test::rms(std::span<const float>(out).subspan(4800)), 0.01);
}

}  // namespace
}  // namespace tessaphon
