// Deep feedback loops: what depth 60 and below sounded like stays, deeper loops stay stable and
// sound alike at 44.1, 48 and 96 kHz, and no loop leaves an offset in the output.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/voice/voice.h"
#include "voice_harness.h"

namespace tessaphon {
namespace {

using testing::amplitude_at;
using testing::make_graph;
using testing::make_plain;
using testing::render;

constexpr double kF0 = 300.0;  // a whole number of samples per period at all three rates

// One self-fed carrier at full level with the filter wide open: the loop is all there is.
Voice fed_carrier(double depth_percent, double sr) {
    VoiceConfig c;
    c.sr = sr;
    c.freq = c.glide_from = kF0;
    c.graph = make_graph({1}, {1}, {}, {{1, 1, static_cast<int>(depth_percent)}});
    c.level[0] = 100.0;
    c.loop_depth[0] = depth_percent / 100.0 * 3.2;
    Voice v(c);
    make_plain(v);
    v.configure_filter(kFltLowpass, true, 0.45 * sr, -3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    return v;
}

// The loop as it always ran: the average of the last two outputs fed back, libm sine.
std::vector<float> two_sample_loop(double depth_percent, double sr, std::size_t frames) {
    const double beta = depth_percent / 100.0 * 3.2;
    std::vector<float> y(frames);
    double ph = 0.0, out = 0.0, prev = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double w = std::sin(2.0 * std::numbers::pi * ph + beta * (out + prev) * 0.5);
        prev = out;
        out = w;
        y[i] = static_cast<float>(w);
        ph = std::fmod(ph + kF0 / sr, 1.0);
    }
    return y;
}

struct Spectrum {
    std::vector<double> harmonic;  // amplitude of harmonic h at [h], [0] the offset
};

// Harmonics 1..20 over 0.5 s of whole periods, after 0.5 s of settling; [0] holds the mean.
Spectrum measure(const std::vector<float>& x, double sr) {
    const std::size_t from = static_cast<std::size_t>(sr / 2), count = static_cast<std::size_t>(sr / 2);
    Spectrum s;
    double mean = 0.0;
    for (std::size_t i = from; i < from + count; ++i) mean += x[i];
    s.harmonic.push_back(std::fabs(mean / static_cast<double>(count)));
    for (int h = 1; h <= 20; ++h) s.harmonic.push_back(amplitude_at(x, from, count, h * kF0, sr));
    return s;
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

// Energy of harmonics 2..20 against the fundamental, in dB: how bright the loop sounds.
double brightness_db(const Spectrum& s) {
    double e = 0.0;
    for (std::size_t h = 2; h < s.harmonic.size(); ++h) e += s.harmonic[h] * s.harmonic[h];
    return 10.0 * std::log10(e / (s.harmonic[1] * s.harmonic[1]));
}

class ShallowFeedback : public ::testing::TestWithParam<int> {};

TEST_P(ShallowFeedback, HarmonicsStayWithinHalfADecibel) {
    const double depth = GetParam();
    Voice v = fed_carrier(depth, 48000.0);
    const Spectrum got = measure(render(v, 48000).left, 48000.0);
    const Spectrum was = measure(two_sample_loop(depth, 48000.0, 48000), 48000.0);
    for (std::size_t h = 1; h <= 12; ++h) {
        if (db(was.harmonic[h] / was.harmonic[1]) < -60.0) continue;
        EXPECT_NEAR(db(got.harmonic[h] / got.harmonic[1]), db(was.harmonic[h] / was.harmonic[1]), 0.5) << "h" << h;
    }
    EXPECT_NEAR(db(got.harmonic[1]), db(was.harmonic[1]), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Depths, ShallowFeedback, ::testing::Values(20, 40, 60),
                         [](const auto& info) { return "fb" + std::to_string(info.param); });

// Past depth 63 the two-sample loop rang at a third of the sample rate, louder than the
// fundamental at 100. Now: no ring, nothing but harmonics, each depth brighter than the last and
// equally bright at every rate.
TEST(DeepFeedback, BrighterWithDepthAndAlikeAtEveryRate) {
    const std::vector<double> depths{60, 70, 85, 100};
    std::vector<std::vector<double>> bright(depths.size());
    for (double sr : {44100.0, 48000.0, 96000.0}) {
        for (std::size_t d = 0; d < depths.size(); ++d) {
            Voice v = fed_carrier(depths[d], sr);
            const auto out = render(v, static_cast<std::size_t>(sr)).left;
            const Spectrum s = measure(out, sr);
            // (At 44.1 kHz a third of the rate is the note's 49th harmonic: the period test below
            // and the brightness match stand in for this check there.)
            if (std::fmod(sr / 3.0, kF0) != 0.0) {
                const double ring = amplitude_at(out, static_cast<std::size_t>(sr / 2),
                                                 static_cast<std::size_t>(sr / 2), sr / 3.0, sr);
                EXPECT_LT(db(ring / s.harmonic[1]), -40.0) << sr << " fb " << depths[d];
            }
            // Whatever repeats with the note's period is harmonic; the rest must be faint.
            const std::size_t period = static_cast<std::size_t>(std::lround(sr / kF0));
            double rest = 0.0;
            for (std::size_t i = out.size() / 2; i + period < out.size(); ++i)
                rest += (out[i + period] - out[i]) * (out[i + period] - out[i]);
            rest = std::sqrt(rest / static_cast<double>(out.size() / 2 - period));
            EXPECT_LT(db(rest / s.harmonic[1]), -40.0) << sr << " fb " << depths[d];
            bright[d].push_back(brightness_db(s));
        }
    }
    for (std::size_t d = 1; d < depths.size(); ++d)
        for (std::size_t r = 0; r < 3; ++r) EXPECT_GT(bright[d][r], bright[d - 1][r]) << "fb " << depths[d] << " rate " << r;
    for (std::size_t d = 1; d < depths.size(); ++d) {
        EXPECT_NEAR(bright[d][1], bright[d][0], 1.5) << "48 vs 44.1 kHz, fb " << depths[d];
        EXPECT_NEAR(bright[d][2], bright[d][1], 1.5) << "96 vs 48 kHz, fb " << depths[d];
    }
}

class FeedbackOffset : public ::testing::TestWithParam<double> {};

// The loop's one-and-a-half-sample delay skews its wave (about the fundamental's size at depth
// 100); the carrier's offset is removed, below -60 dB of the fundamental at every depth.
TEST_P(FeedbackOffset, StaysBelowSixtyDecibels) {
    const double sr = GetParam();
    for (double depth : {10.0, 30.0, 60.0, 80.0, 100.0}) {
        Voice v = fed_carrier(depth, sr);
        const Spectrum s = measure(render(v, static_cast<std::size_t>(sr)).left, sr);
        EXPECT_LT(db(s.harmonic[0] / s.harmonic[1]), -60.0) << "fb " << depth;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FeedbackOffset, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "Hz"; });

}  // namespace
}  // namespace tessaphon
