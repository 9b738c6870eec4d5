// Reverb IR synthesis (generator, length, damping, envelope, level) and the freeze loop over time.
#include "dsp/reverb/reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

TEST(ReverbNoise, WyrandKnownAnswers) {
    WyRand rng{0};
    EXPECT_EQ(rng.next(), 0x9a45cd888d59f0d6ull);
    EXPECT_EQ(rng.next(), 0x01445b6a189663f5ull);
    EXPECT_EQ(rng.next(), 0x1842218b97e7a496ull);
    WyRand u{12345};
    for (int i = 0; i < 10000; ++i) {
        const double x = u.unit();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
    }
}

TEST(ReverbNoise, FreshReverbsBuildTheSameIrAndRebuildsMoveOn) {
    Reverb a(8000), b(8000);
    a.set_ir(0.5, 30);
    b.set_ir(0.5, 30);
    const std::vector<float> first(a.ir_left().begin(), a.ir_left().end());
    EXPECT_EQ(first, std::vector<float>(b.ir_left().begin(), b.ir_left().end()));
    EXPECT_NE(first, std::vector<float>(a.ir_right().begin(), a.ir_right().end()));  // noise runs on
    a.set_ir(0.5, 30);
    EXPECT_NE(first, std::vector<float>(a.ir_left().begin(), a.ir_left().end()));
}

// The IR written out from its recipe: wyrand noise from the fixed seed, left channel first, the
// one-pole filter restarting per channel, the exact exponential envelope, stored as floats.
TEST(ReverbIr, FollowsTheNoiseRecipe) {
    const double fs = 8000, size = 0.7, damp = 45;
    Reverb rv(fs);
    rv.set_ir(size, damp);
    const std::size_t n = static_cast<std::size_t>(size * fs);
    ASSERT_EQ(rv.ir_left().size(), n);
    WyRand rng{Reverb::kSeed};
    const double q = std::pow(0.01, damp / 100.0);
    const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 20000.0 * q / fs);
    const double g = std::sqrt((2.0 - a) / a);
    for (const auto& ir : {rv.ir_left(), rv.ir_right()}) {
        double y = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            y += a * (2.0 * rng.unit() - 1.0 - y);
            const double want = std::exp(-4.0 * (i / fs) / size) * g * y;
            ASSERT_NEAR(ir[i], want, 1.2e-7 * std::fabs(want) + 1e-30) << i;
        }
    }
}

struct DampCase {
    const char* name;
    double damp;
    double corner_hz;  // 0: unfiltered
};

class ReverbDamping : public ::testing::TestWithParam<DampCase> {};

TEST_P(ReverbDamping, CornerFallsFromTwentyKilohertzToTwoHundredHertz) {
    const auto& c = GetParam();
    const double fs = 48000;
    const IrDamping d = ir_damping(c.damp, fs);
    if (c.corner_hz == 0) {
        EXPECT_EQ(d.a, 1.0);
        EXPECT_EQ(d.gain, 1.0);
        return;
    }
    EXPECT_NEAR(d.a, 1.0 - std::exp(-2 * std::numbers::pi * c.corner_hz / fs), 1e-9);
    EXPECT_NEAR(d.gain * d.gain * d.a / (2.0 - d.a), 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Settings, ReverbDamping,
                         ::testing::Values(DampCase{"zero", 0, 0}, DampCase{"negative", -5, 0},
                                           DampCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0},
                                           DampCase{"tiny", 1e-9, 20000}, DampCase{"half", 50, 2000},
                                           DampCase{"full", 100, 200}, DampCase{"beyond", 400, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw IR with its envelope divided out is the (filtered) noise: its level must not depend on
// the damping, its brightness must fall as damping rises, and the envelope must be e^-4 at t = size.
TEST(ReverbIr, DampingDarkensWithoutChangingLevel) {
    const double fs = 48000, size = 1.0;
    Reverb rv(fs);
    double prev_brightness = 1e9;
    for (double damp : {0.0, 50.0, 100.0}) {
        rv.set_ir(size, damp);
        const auto ir = rv.ir_left();
        const std::size_t n = static_cast<std::size_t>(0.4 * fs);
        double power = 0.0, diff_power = 0.0, prev = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = ir[i] / std::exp(-4.0 * (i / fs) / size);
            power += v * v;
            if (i > 0) diff_power += (v - prev) * (v - prev);
            prev = v;
        }
        power /= n;
        EXPECT_NEAR(power, 1.0 / 3.0, 0.1 / 3.0) << "damp " << damp;  // uniform noise on -1..1
        // Mean squared first difference over mean square: 2a for one-pole filtered white noise.
        const double brightness = diff_power / n / power;
        const double a = ir_damping(damp, fs).a;
        EXPECT_NEAR(brightness, 2.0 * a, 0.1 * 2.0 * a) << "damp " << damp;
        EXPECT_LT(brightness, prev_brightness) << "damp " << damp;
        prev_brightness = brightness;

        auto window_rms = [&](double t0) {
            double e = 0.0;
            const std::size_t a = static_cast<std::size_t>(t0 * fs), w = static_cast<std::size_t>(0.05 * fs);
            for (std::size_t i = a; i < a + w; ++i) e += double(ir[i]) * ir[i];
            return std::sqrt(e / w);
        };
        // Windows centred on 0.1 s and 0.9 s: 0.8 s apart, so the envelope ratio is e^(-3.2).
        EXPECT_NEAR(window_rms(0.875) / window_rms(0.075), std::exp(-3.2), 0.25 * std::exp(-3.2));
    }
}

struct LengthCase {
    const char* name;
    double size_s;
    std::size_t want;
};

class ReverbLength : public ::testing::TestWithParam<LengthCase> {
protected:
    static void SetUpTestSuite() { reverb_ = std::make_unique<Reverb>(48000); }
    static void TearDownTestSuite() { reverb_.reset(); }
    static std::unique_ptr<Reverb> reverb_;
};
std::unique_ptr<Reverb> ReverbLength::reverb_;

TEST_P(ReverbLength, LengthIsClampedToTheRange) {
    const auto& c = GetParam();
    reverb_->set_ir(c.size_s, 20);
    EXPECT_EQ(reverb_->ir_left().size(), c.want);
    EXPECT_TRUE(std::isfinite(reverb_->ir_scale()));
    for (float v : reverb_->ir_right()) ASSERT_TRUE(std::isfinite(v));
    const std::size_t parts = c.want <= 1024 ? 0 : std::min<std::size_t>((c.want - 1024 + 1023) / 1024, 562);
    EXPECT_EQ(reverb_->core().partitions(), parts);
    EXPECT_EQ(reverb_->core().head_length(), std::min<std::size_t>(c.want, 1024));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReverbLength,
    ::testing::Values(LengthCase{"below_minimum", 0.01, 2400}, LengthCase{"smallest_setting", 0.2, 9600},
                      LengthCase{"typical", 2.2, 105600}, LengthCase{"largest", 12.0, 576000},
                      LengthCase{"beyond_largest", 30.0, 576000}, LengthCase{"zero", 0.0, 2400},
                      LengthCase{"negative", -1.0, 2400},
                      LengthCase{"nan", std::numeric_limits<double>::quiet_NaN(), 2400},
                      LengthCase{"infinite", std::numeric_limits<double>::infinity(), 576000}),
    [](const auto& info) { return std::string(info.param.name); });

class ReverbLevel : public ::testing::TestWithParam<double> {};

// The scaled IR has RMS 0.00125 at 44.1 kHz, reduced in proportion at higher rates.
TEST_P(ReverbLevel, ScaledIrHasFixedRms) {
    const double fs = GetParam();
    Reverb rv(fs);
    for (double size : {0.3, 1.5}) {
        rv.set_ir(size, 35);
        const auto l = rv.ir_left(), r = rv.ir_right();
        double e = 0.0;
        for (std::size_t i = 0; i < l.size(); ++i) {
            const double a = rv.ir_scale() * l[i], b = rv.ir_scale() * r[i];
            e += a * a + b * b;
        }
        EXPECT_NEAR(std::sqrt(e / (2.0 * l.size())), 0.00125 * 44100 / fs, 1e-5 * 0.00125) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ReverbLevel, ::testing::Values(22050.0, 32000.0, 44100.0, 48000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

TEST(ReverbLevel, SilentIrFallsBackToFixedScale) {
    const std::vector<float> zeros(4000, 0.0f), quiet(4000, 1e-5f);
    EXPECT_FLOAT_EQ(ir_level_scale(zeros.data(), zeros.data(), zeros.size(), 44100), 10.0f);
    EXPECT_FLOAT_EQ(ir_level_scale(quiet.data(), quiet.data(), quiet.size(), 88200), 5.0f);
    EXPECT_EQ(ir_level_scale(zeros.data(), zeros.data(), 0, 44100), 0.0f);
}

// Freeze: mix 0, so only the loop is heard.
struct FreezeRig {
    static constexpr double kFs = 16000;  // keeps the 5 kHz loop filter below Nyquist
    struct Stats {
        double rms, brightness, peak;  // brightness: mean squared first difference over mean square
    };

    FreezeRig() : rv(kFs) {
        rv.set_ir(0.8, 20);
        rv.mix.set_value_at(0.0, 0.0);
    }

    // Render [t0, t1) seconds with noise or silence at the input.
    Stats run(double t0, double t1, bool noise_in) {
        double e = 0, d = 0, peak = 0, prev = 0;
        std::size_t count = 0;
        for (auto i = static_cast<std::size_t>(t0 * kFs); i < static_cast<std::size_t>(t1 * kFs); ++i) {
            const double x = noise_in ? dist(rng) : 0.0;
            const double y = rv.process(i / kFs, x, -x).left;
            e += y * y;
            d += (y - prev) * (y - prev);
            peak = std::max(peak, std::fabs(y));
            prev = y;
            ++count;
        }
        return {std::sqrt(e / count), e > 0 ? d / e : 0.0, peak};
    }

    Reverb rv;
    std::mt19937 rng{9};
    std::uniform_real_distribution<double> dist{-1.0, 1.0};
};

TEST(ReverbFreeze, LoopIsSilentUntilFrozenThenHoldsAndDarkens) {
    FreezeRig rig;
    EXPECT_EQ(rig.run(0.0, 3.0, true).peak, 0.0);  // recording, not heard
    rig.rv.set_freeze(true, 3.0);
    const auto early = rig.run(3.0, 3.9, false);
    rig.run(3.9, 13.0, false);
    const auto late = rig.run(13.0, 13.9, false);
    EXPECT_GT(early.rms, 1e-3);
    EXPECT_GT(late.rms, 0.3 * early.rms);  // four passes later, still clearly audible
    EXPECT_LT(late.rms, early.rms);
    EXPECT_LT(late.brightness, 0.8 * early.brightness);  // each pass through the loop filter darkens it

    rig.rv.set_freeze(false, 13.9);
    const auto fading = rig.run(13.9, 14.0, false);
    rig.run(14.0, 15.1, false);
    const auto gone = rig.run(15.1, 15.4, false);
    EXPECT_GT(fading.rms, 0.5 * late.rms);  // a fade, not a cut
    EXPECT_LT(gone.rms, 0.01 * late.rms);   // about 0.2 s time constant
}

TEST(ReverbFreeze, FrozenLoopIgnoresNewInput) {
    FreezeRig played, quiet;  // same IR, same noise before the freeze
    played.run(0.0, 3.0, true);
    quiet.run(0.0, 3.0, true);
    played.rv.set_freeze(true, 3.0);
    quiet.rv.set_freeze(true, 3.0);
    played.run(3.0, 6.0, true);  // keeps playing into the frozen reverb
    quiet.run(3.0, 6.0, false);
    // Loop positions written from 0.5 s after the freeze on hold only the old, recirculated sound.
    const double fs = FreezeRig::kFs;
    double diff = 0, level = 0;
    for (auto i = static_cast<std::size_t>(6.0 * fs); i < static_cast<std::size_t>(7.5 * fs); ++i) {
        const double a = played.rv.process(i / fs, 0.0, 0.0).left, b = quiet.rv.process(i / fs, 0.0, 0.0).left;
        diff += (a - b) * (a - b);
        level += b * b;
    }
    EXPECT_GT(level, 0.0);
    EXPECT_LT(std::sqrt(diff / level), 1e-3);
}

}  // namespace
}  // namespace tessaphon
