// Biquad: magnitude response against the analogue prototypes under the bilinear transform,
// frequency and Q clamps, history across coefficient changes, and the denormal flush.
#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

namespace tessaphon {
namespace {

constexpr double kPi = std::numbers::pi;

// |H|^2 of the cookbook prototypes with Omega = tan(w/2) / tan(w0/2).
double analytic_mag(BiquadKind kind, double f, double f0, double q_plain, double fs) {
    // The bilinear transform bends the frequency axis, so both frequencies pass through tan before
    // they are compared. At f = f0 the ratio is 1, the first term of den vanishes, and the
    // low-pass and high-pass gain is exactly q_plain.
    const double om = std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs);
    const double den = (1.0 - om * om) * (1.0 - om * om) + (om / q_plain) * (om / q_plain);
    switch (kind) {
        case BiquadKind::lowpass: return std::sqrt(1.0 / den);
        case BiquadKind::highpass: return std::sqrt(om * om * om * om / den);
        case BiquadKind::bandpass: return std::sqrt((om / q_plain) * (om / q_plain) / den);
    }
    return 0.0;
}

double coeff_mag(const Biquad& b, double f, double fs) {
    // One sample of delay on the unit circle at f. The denominator below starts at 1 because the
    // coefficients are already divided by a0.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    const auto num = b.b0() + b.b1() * z1 + b.b2() * z1 * z1;
    const auto den = 1.0 + b.a1() * z1 + b.a2() * z1 * z1;
    return std::abs(num / den);
}

// Steady-state gain of the running filter for a sine at f, by least squares against sin and cos.
double measured_mag(Biquad b, double f, double fs) {
    const int settle = static_cast<int>(fs);  // 1 s lets even high-Q cases settle
    const int n = static_cast<int>(fs / 2);
    // The filter is a copy, so this warm-up leaves the caller's history alone. The measuring loop
    // carries on from the same index, which keeps the phase of the sine unbroken.
    for (int i = 0; i < settle; ++i) b.tick(std::sin(2.0 * kPi * f * i / fs));
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int i = settle; i < settle + n; ++i) {
        const double s = std::sin(2.0 * kPi * f * i / fs), c = std::cos(2.0 * kPi * f * i / fs);
        const double y = b.tick(s);
        ss += s * s; sc += s * c; cc += c * c; ys += y * s; yc += y * c;
    }
    // Solves the 2×2 normal equations for y = a sin + bb cos. Fitting both parts makes the result
    // independent of the filter's phase shift. Near 0 Hz or half the sample rate the sine samples
    // vanish and det goes to 0.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, bb = (yc * ss - ys * sc) / det;
    return std::hypot(a, bb);
}

struct MagCase {
    const char* name;
    BiquadKind kind;
    double fs, f0, q;  // q: dB for low/high-pass, plain for band-pass
};

class BiquadMagnitude : public ::testing::TestWithParam<MagCase> {};

TEST_P(BiquadMagnitude, MatchesPrototypeAcrossTheBand) {
    const auto& c = GetParam();
    Biquad b(c.fs, c.kind);
    b.set(c.f0, c.q);
    // Low-pass and high-pass take Q in dB: 12 dB is about 3.98 and -3.0103 dB about 0.707, the
    // maximally flat case.
    const double q_plain = c.kind == BiquadKind::bandpass ? c.q : std::pow(10.0, c.q / 20.0);
    for (double ratio : {0.1, 0.5, 0.9, 1.0, 1.1, 2.0, 4.0}) {
        const double f = c.f0 * ratio;
        // Leaves out points at or near half the sample rate, where tan blows up and the fit breaks
        // down. For the 8 kHz high-pass at 44.1 kHz this drops the ratio 4.0, which is 32 kHz.
        if (f >= c.fs * 0.49) continue;
        const double want = analytic_mag(c.kind, f, c.f0, q_plain, c.fs);
        EXPECT_NEAR(coeff_mag(b, f, c.fs), want, 1e-9 * std::max(1.0, want)) << "f=" << f;
        // The fitted gain is less exact than the coefficients, so its tolerance is wider. It is
        // relative down to a gain of 0.01 and then stays at 2e-5, so deep stop-band points are not
        // held to a vanishing error.
        EXPECT_NEAR(measured_mag(b, f, c.fs), want, 2e-3 * std::max(want, 0.01)) << "running, f=" << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BiquadMagnitude,
    ::testing::Values(MagCase{"lp_1k_flat", BiquadKind::lowpass, 48000, 1000, -3.0103},
                      MagCase{"lp_5k_res12", BiquadKind::lowpass, 48000, 5000, 12},
                      MagCase{"lp_200_44k", BiquadKind::lowpass, 44100, 200, 0},
                      MagCase{"hp_300", BiquadKind::highpass, 48000, 300, 0},
                      MagCase{"hp_8k_res6", BiquadKind::highpass, 44100, 8000, 6},
                      MagCase{"bp_1k_q1", BiquadKind::bandpass, 48000, 1000, 1},
                      MagCase{"bp_3k_q8", BiquadKind::bandpass, 96000, 3000, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Biquad, BandPassPeaksAtZeroDb) {
    Biquad b(48000, BiquadKind::bandpass);
    for (double q : {0.5, 2.0, 20.0}) {
        b.set(2000, q);
        // At the centre frequency the numerator and denominator of the band-pass are equal, so the
        // gain is 1 whatever the Q.
        EXPECT_NEAR(coeff_mag(b, 2000, 48000), 1.0, 1e-12) << "q=" << q;
    }
}

struct ClampCase {
    const char* name;
    BiquadKind kind;
    double freq, q;
    double want_freq, want_q;  // the setting it must behave like
};

class BiquadClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(BiquadClamp, BehavesLikeClampedSetting) {
    const auto& c = GetParam();
    // Both filters run at 44.1 kHz, which is why the table writes the upper frequency limit as
    // 22050.
    Biquad got(44100, c.kind), want(44100, c.kind);
    got.set(c.freq, c.q);
    want.set(c.want_freq, c.want_q);
    EXPECT_DOUBLE_EQ(got.b0(), want.b0());
    EXPECT_DOUBLE_EQ(got.b1(), want.b1());
    EXPECT_DOUBLE_EQ(got.b2(), want.b2());
    EXPECT_DOUBLE_EQ(got.a1(), want.a1());
    EXPECT_DOUBLE_EQ(got.a2(), want.a2());
    // Two infinite coefficients would pass as equal above, so finiteness needs its own check.
    for (double v : {got.b0(), got.b1(), got.b2(), got.a1(), got.a2()}) EXPECT_TRUE(std::isfinite(v));
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Frequencies that are not finite, minus infinity included, count as half the sample rate, while
// finite negative ones become 0. The two Q floors are the same plain value, since -80 dB is
// 10^(-80/20) = 0.0001.
INSTANTIATE_TEST_SUITE_P(
    Limits, BiquadClamp,
    ::testing::Values(ClampCase{"above_nyquist", BiquadKind::lowpass, 30000, 0, 22050, 0},
                      ClampCase{"nan_is_nyquist", BiquadKind::lowpass, kNan, 0, 22050, 0},
                      ClampCase{"inf_is_nyquist", BiquadKind::highpass, kInf, 3, 22050, 3},
                      ClampCase{"minus_inf_is_nyquist", BiquadKind::bandpass, -kInf, 1, 22050, 1},
                      ClampCase{"negative_is_zero", BiquadKind::highpass, -50, 0, 0, 0},
                      ClampCase{"bp_q_zero", BiquadKind::bandpass, 1000, 0, 1000, 0.0001},
                      ClampCase{"bp_q_negative", BiquadKind::bandpass, 1000, -4, 1000, 0.0001},
                      ClampCase{"lp_resonance_floor", BiquadKind::lowpass, 1000, -200, 1000, -80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Biquad, NewCoefficientsKeepHistory) {
    Biquad b(48000, BiquadKind::lowpass);
    b.set(500, 0);
    // A copy of the last two inputs and outputs, kept beside the filter so that the next output
    // can be worked out by hand.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 50; ++i) {
        const double x = std::sin(0.3 * i);
        const double y = b.tick(x);
        // The older values must move first, or x2 and y2 would just repeat the newest sample.
        x2 = x1; x1 = x; y2 = y1; y1 = y;
    }
    b.set(BiquadKind::highpass, 3000, 6);
    const double x = 0.7;
    // The difference equation with the new high-pass coefficients and the inputs and outputs of
    // the old low-pass. If set() cleared the history, only b0 * x would be left.
    const double want = b.b0() * x + b.b1() * x1 + b.b2() * x2 - b.a1() * y1 - b.a2() * y2;
    EXPECT_DOUBLE_EQ(b.tick(x), want);
    EXPECT_NE(want, b.b0() * x);  // the old history really contributes
}

TEST(Biquad, FlushedTickReachesExactZeroAndPlainTickDoesNot) {
    Biquad flushed(48000, BiquadKind::lowpass), plain(48000, BiquadKind::lowpass);
    flushed.set(1000, 0);
    plain.set(1000, 0);
    // A single impulse, after which both filters ring out on zeros. At 1 kHz and 0 dB the ringing
    // shrinks by about 0.937 per sample, to roughly 1e-57 after 2000 samples, which a double still
    // holds as nonzero.
    double last_flushed = flushed.tick_flush(1.0), last_plain = plain.tick(1.0);
    // Long enough to fall far below the flush level, short enough that the plain one is not yet 0.
    for (int i = 0; i < 2000; ++i) {
        last_flushed = flushed.tick_flush(0.0);
        last_plain = plain.tick(0.0);
        // No flushed output may lie between 0 and the flush level: it is either exactly zero or at
        // least kFlush in size.
        ASSERT_TRUE(last_flushed == 0.0 || std::fabs(last_flushed) >= Biquad::kFlush) << i;
    }
    EXPECT_EQ(last_flushed, 0.0);
    EXPECT_NE(last_plain, 0.0);
}

}  // namespace
}  // namespace tessaphon
