// DcBlocker: two in a row (as in the master chain) stay flat within 0.1 dB from 20 Hz up at every
// device rate; a constant offset is gone within 0.8 s; silence is left exactly silent.
#include "dsp/fx/dc_blocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace tessaphon {
namespace {

// |H(e^jw)| of y = x - x1 + p y1, in dB.
double response_db(const DcBlocker& b, double f, double rate) {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    return 20.0 * std::log10(std::abs((1.0 - z) / (1.0 - b.pole() * z)));
}

class DcBlockerAtRate : public ::testing::TestWithParam<double> {};

TEST_P(DcBlockerAtRate, AudibleBandStaysWithinATenthOfADecibel) {
    const double rate = GetParam();
    DcBlocker b(rate), second(rate);
    for (const double f : {20.0, 25.0, 40.0, 100.0, 1000.0, 10000.0}) {
        EXPECT_GT(2.0 * response_db(b, f, rate), -0.1) << f << " Hz";
        EXPECT_LT(2.0 * response_db(b, f, rate), 0.01) << f << " Hz";
    }
    // Measured through tick as well: a 20 Hz sine after the filter has settled.
    double in_sq = 0.0, out_sq = 0.0;
    const auto n = static_cast<std::size_t>(rate * 2.0);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const double x = std::sin(2.0 * std::numbers::pi * 20.0 * static_cast<double>(i) / rate);
        const double y = second.tick(b.tick(x));
        if (i < n) continue;
        in_sq += x * x;
        out_sq += y * y;
    }
    EXPECT_GT(10.0 * std::log10(out_sq / in_sq), -0.1);
}

TEST_P(DcBlockerAtRate, ConstantOffsetFadesBelowMinus60DbWithinPointEightSeconds) {
    const double rate = GetParam();
    DcBlocker b(rate);
    double y = 1.0;
    const auto settle = static_cast<std::size_t>(rate * 0.8);
    for (std::size_t i = 0; i < settle; ++i) y = b.tick(0.5);
    EXPECT_LT(std::fabs(y), 0.5e-3);
    // Back to silence: the state decays and is flushed to exactly 0, never subnormal.
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 30.0); ++i) {
        y = b.tick(0.0);
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
    }
    EXPECT_EQ(y, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DcBlockerAtRate, ::testing::Values(22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

}  // namespace
}  // namespace tessaphon
