// Character: exact bypass, the curve of each kind against its closed form, clipping at the table ends.
#include "dsp/fx/character.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>

namespace tessaphon {
namespace {

struct Gains {
    double drive, output;
};

// The transfer curve written out from its definition, independent of the table.
double curve(const std::string& kind, double a, double x) {
    const double m = std::min(10.0 * a, 1.0);
    if (kind == "fold") {
        const double k = 7.0 * a + 1.0;
        const double norm = k < std::numbers::pi / 2 ? 1.0 / std::sin(k) : 1.0;
        return (1.0 - m) * x + m * norm * std::sin(k * x);
    }
    if (kind == "crush") {
        // Mid-rise: levels at +-(k + 1/2) steps, the outermost one at |x| = 1.
        const double steps = std::floor((1.0 - a) * 30.0 + 2.5);
        const double q = std::copysign(std::min(std::floor(steps * std::fabs(x)), steps - 1.0) + 0.5, x);
        return (1.0 - m) * x + m * std::tanh(1.5 * q / (steps - 0.5)) / std::tanh(1.5);
    }
    const double k = 24.0 * a + 1.0;
    return std::tanh(k * x) / std::tanh(k);
}

Gains gains(const std::string& kind, double a) {
    if (kind == "fold") return {1.0, 1.0 + 0.25 * a};
    if (kind == "crush") return {1.0, 1.0 / (1.0 + 0.2 * a)};
    return {1.0 + 1.5 * a, 1.0 / (1.0 + 0.9 * a)};
}

struct KindCase {
    std::string kind;  // as passed to set
    std::string as;    // the curve it must follow
    double drive;
};

class CharacterCurve : public ::testing::TestWithParam<KindCase> {};

TEST_P(CharacterCurve, TicksFollowTheCurveWithLinearInterpolation) {
    const auto& c = GetParam();
    Character ch;
    ch.set(c.kind, c.drive);
    ASSERT_FALSE(ch.bypass());
    const double a = c.drive / 100.0;
    const Gains g = gains(c.as, a);
    EXPECT_DOUBLE_EQ(ch.drive_gain(), g.drive);
    EXPECT_DOUBLE_EQ(ch.output_gain(), g.output);
    for (int i : {0, 1, 200, 511, 512, 700, 1000, 1022}) {
        const double xi = 2.0 * i / 1023.0 - 1.0, xj = 2.0 * (i + 1) / 1023.0 - 1.0;
        // An input that lands a quarter of the way from table point i to point i + 1.
        const double p = i + 0.25;
        const double x = (p / 511.5 - 1.0) / g.drive;
        const double want = (0.75 * curve(c.as, a, xi) + 0.25 * curve(c.as, a, xj)) * g.output;
        EXPECT_NEAR(ch.tick(x), want, 1e-9) << "i=" << i;
    }
}

TEST_P(CharacterCurve, InputsBeyondTheTableClipToItsEnds) {
    const auto& c = GetParam();
    Character ch;
    ch.set(c.kind, c.drive);
    const double a = c.drive / 100.0;
    const Gains g = gains(c.as, a);
    const double top = curve(c.as, a, 1.0) * g.output, bottom = curve(c.as, a, -1.0) * g.output;
    for (double x : {1.0 / g.drive, 1.5, 40.0, 1e300}) EXPECT_NEAR(ch.tick(x), top, 1e-12) << x;
    for (double x : {-1.0 / g.drive, -1.5, -40.0, -1e300}) EXPECT_NEAR(ch.tick(x), bottom, 1e-12) << x;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CharacterCurve,
    ::testing::Values(KindCase{"tube", "tube", 5}, KindCase{"tube", "tube", 100},
                      KindCase{"fold", "fold", 2}, KindCase{"fold", "fold", 40},
                      KindCase{"fold", "fold", 100}, KindCase{"crush", "crush", 30},
                      KindCase{"crush", "crush", 100}, KindCase{"", "tube", 60},
                      KindCase{"Fold", "tube", 60}),
    [](const auto& info) {
        return (info.param.kind.empty() ? std::string("empty") : info.param.kind) + "_as_" + info.param.as +
               "_" + std::to_string(static_cast<int>(info.param.drive));
    });

TEST(Character, SmallDrivesPassInputBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-3.0, 3.0);
    for (const char* kind : {"tube", "fold", "crush"}) {
        for (double drive : {0.0, 0.05, 0.1, -20.0}) {
            Character ch;
            ch.set("crush", 80);  // a live curve first: bypass must win over a stale table
            ch.set(kind, drive);
            EXPECT_TRUE(ch.bypass());
            for (int i = 0; i < 200; ++i) {
                const double x = dist(rng);
                ASSERT_EQ(ch.tick(x), x) << kind << " drive " << drive;
            }
        }
    }
}

TEST(Character, TubeAtFullDriveMapsUnityToOneOverOnePointNine) {
    Character ch;
    ch.set("tube", 100);
    EXPECT_NEAR(ch.tick(1.0), 1.0 / 1.9, 1e-15);
    EXPECT_NEAR(ch.tick(-1.0), -1.0 / 1.9, 1e-15);
}

TEST(Character, CrushAtFullDriveHasFourLevelsAndNoZero) {
    Character ch;
    ch.set("crush", 100);  // two steps per unit: q in {-1.5, -0.5, 0.5, 1.5}
    std::set<double> levels(ch.table().begin(), ch.table().end());
    EXPECT_EQ(levels.size(), 4u);
    EXPECT_DOUBLE_EQ(*levels.rbegin(), 1.0);
    EXPECT_DOUBLE_EQ(*levels.begin(), -1.0);
    EXPECT_EQ(levels.count(0.0), 0u);
    EXPECT_EQ(ch.tick(0.0), 0.0);  // silence stays silence
}

// Mended fault: the crush quantiser rounded with +1/2 and truncated toward zero, so every input
// between -1.5 and +0.5 steps came out as 0. At full drive a normal note went silent after its
// attack, and at drives 30..90 the lopsided dead band added a DC offset.
class CrushQuietInput : public ::testing::TestWithParam<double> {};

TEST_P(CrushQuietInput, KeepsAStepAndNoDcOffset) {
    const double drive = GetParam();
    Character ch;
    ch.set("crush", drive);
    for (const double amp : {0.002, 0.01, 0.05, 0.2, 0.45, 0.9}) {
        double sum = 0.0, sum_sq = 0.0;
        constexpr int kN = 4800;  // 100 periods of a sine 48 samples long
        for (int i = 0; i < kN; ++i) {
            const double y = ch.tick(amp * std::sin(2.0 * std::numbers::pi * (i + 0.25) / 48.0));
            sum += y;
            sum_sq += y * y;
        }
        const double rms = std::sqrt(sum_sq / kN);
        EXPECT_GT(rms, 0.5 * amp) << "amp " << amp << ": a quiet input must not fall into a dead band";
        EXPECT_LT(std::fabs(sum / kN), 1e-9) << "amp " << amp << ": a symmetric input must keep no DC";
    }
    for (std::size_t i = 0; i < Character::kTableSize; ++i)
        ASSERT_EQ(ch.table()[i], -ch.table()[Character::kTableSize - 1 - i]) << "table must be odd at " << i;
}

INSTANTIATE_TEST_SUITE_P(Drives, CrushQuietInput, ::testing::Values(15.0, 30.0, 50.0, 70.0, 90.0, 100.0),
                         [](const auto& info) { return "drive" + std::to_string(static_cast<int>(info.param)); });

TEST(Character, DriveAboveRangeActsAsFullDrive) {
    Character over, full;
    over.set("crush", 250);
    full.set("crush", 100);
    for (double x : {-0.9, -0.3, 0.0, 0.2, 0.8}) {
        EXPECT_TRUE(std::isfinite(over.tick(x)));
        EXPECT_EQ(over.tick(x), full.tick(x));
    }
}

}  // namespace
}  // namespace tessaphon
