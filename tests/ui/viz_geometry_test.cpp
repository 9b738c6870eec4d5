// The spectrum and scope views' numbers: FFT magnitudes, trigger, layout, curve, bars and markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/graph.h"
#include "ui/viz/fft_mags.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {
namespace {

// Makes n samples starting at phase zero. amp is the peak value, which the magnitude checks depend
// on.
std::vector<float> sine(double hz, double sr, std::size_t n, double amp = 0.5) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * i / sr));
    return s;
}

// A real sine splits its strength between a positive and a negative frequency, so 0.5 * 0.42 / 2
// gives the 0.105 expected at the peak.
TEST(FftMags, PureSinePeaksAtItsBinWithLeakageConfinedToAFewBins) {
    std::vector<float> out(1024);
    fft_mags(sine(440.0, 48000.0, 2048), out);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    // 440 / 23.4375 is 18.77, so the nearest bin is 19.
    EXPECT_EQ(peak, std::lround(440.0 / (48000.0 / 2048.0)));
    // Blackman's coherent gain is 0.42: a 0.5 sine reads about 0.105 at its bin (less scalloping).
    EXPECT_NEAR(out[static_cast<std::size_t>(peak)], 0.105, 0.02);
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Bins 15 to 23 are let off; beyond them everything must be a thousand times, or 60 dB,
        // below the peak. The cast to a signed type keeps k - peak from wrapping round for bins
        // under the peak.
        const bool far = std::abs(static_cast<long>(k) - peak) > 4;
        EXPECT_TRUE(!far || out[k] < out[static_cast<std::size_t>(peak)] * 1e-3) << "bin " << k;
    }

    fft_mags(sine(440.0, 48000.0, 2048, 0.002), out);  // quiet enough not to reach the top of the view
    const std::vector<float> curve = spectrum_curve(out, 800.0f, 48000.0);
    const auto x = std::max_element(curve.begin(), curve.end()) - curve.begin();
    EXPECT_NEAR(static_cast<double>(x), 440.0 / 8000.0 * 800.0, 1.0);
}

TEST(FftMags, ShortInputUsesThePowerOfTwoBelowAndTooShortIsSilence) {
    // Filled with 7 so that an entry fft_mags fails to write shows up.
    std::vector<float> out(1024, 7.0f);
    fft_mags(sine(3000.0, 48000.0, 1500), out);  // N = 1024: bins up to 511
    // With N = 1024 a bin is 46.875 Hz wide, which puts 3000 Hz exactly on bin 64.
    EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), 64);
    EXPECT_TRUE(std::all_of(out.begin() + 512, out.end(), [](float v) { return v == 0.0f; }));
    // out still holds the last spectrum here, so the call has to clear it and not merely return
    // early.
    fft_mags(std::vector<float>{1.0f}, out);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST(Scope, TriggersOnTheFirstRisingZeroCrossingElseFromTheStart) {
    // A crossing goes from zero or below to above zero, and the trigger is its first positive
    // sample. Sample 700 is exactly 0 and so does not count yet; 701 does.
    std::vector<float> s(2048, -0.5f);
    s[700] = 0.0f;
    s[701] = 0.2f;
    EXPECT_EQ(scope_trigger(s), 701u);
    std::fill(s.begin(), s.end(), -0.5f);
    s[1500] = 0.3f;  // beyond the first 1024 samples
    EXPECT_EQ(scope_trigger(s), 0u);
    EXPECT_TRUE(has_signal(s));
    EXPECT_FALSE(has_signal(std::vector<float>(2048, 0.0f)));
}

// 900 itself still stacks. At 901 the 14 px gap comes off first: 887 * 11 / 20 = 487.85 px on the
// left, and the right gets the other 399.15.
TEST(VizLayout, StacksUpTo900AndSplitsElevenTwentiethsAbove) {
    EXPECT_TRUE(viz_layout(900.0f).stacked);
    const VizLayout two = viz_layout(901.0f);
    EXPECT_FALSE(two.stacked);
    EXPECT_FLOAT_EQ(two.left_width, (901.0f - 14.0f) * 11.0f / 20.0f);
    EXPECT_FLOAT_EQ(two.left_width + two.right_width + 14.0f, 901.0f);
}

TEST(GhostBars, LevelsAreSeventyDecibelsTallAndStayInsideTheView) {
    SpectrumPrediction p;
    // Amplitude 0.1 is -20 dB, so its level is (70 - 20) / 70, while 1e-5 is -100 dB and stops at
    // 0. The 9000 Hz bar is left out, which moves the last one to index 2; its alias flag must
    // still be read from its old index, 3.
    p.bars = {{440.0, 1.0}, {880.0, 0.1}, {9000.0, 0.5}, {1320.0, 1e-5}};
    p.kinds = {0, 1, 0, 0};
    p.aliases = {0, 0, 0, 1};
    const auto bars = ghost_bars(p);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_FLOAT_EQ(bars[0].level, 1.0f);
    EXPECT_NEAR(bars[1].level, 50.0 / 70.0, 1e-6);
    EXPECT_FALSE(bars[1].carrier);
    EXPECT_FLOAT_EQ(bars[2].level, 0.0f);
    EXPECT_TRUE(bars[2].alias);
    EXPECT_NE(spectrum_caption(p).find("aliases"), std::string::npos);
    // A reason replaces the whole caption, the note about aliases included.
    p.reason = "feedback on";
    EXPECT_EQ(spectrum_caption(p), "Prediction hidden: feedback on.");
}

// Keeps the order of the markers, so the comparisons below check the order as well as the values.
std::vector<double> freqs(const std::vector<Marker>& ms) {
    std::vector<double> f;
    for (const Marker& m : ms) f.push_back(m.freq_hz);
    return f;
}

TEST(SpectrumMarkers, OrganShowsOnlyTheCarrier) {
    P p = P::init();
    // Finds the graph by its name, so the test does not depend on which number it has.
    for (int n = 1; n <= 6; ++n)
        if (classic_name(n) == "ORGAN") p.set_str(Key::algoGraph, graph_string(classic_graph(n, 0)));
    EXPECT_EQ(freqs(spectrum_markers(p, 440.0, 600.0f)), std::vector<double>{440.0});
}

TEST(SpectrumMarkers, SilentModulatorsStillMarkTheirSidebandsAndLabelsKeepApart) {
    P p = P::init();
    // Level 0 alone does not remove the sidebands: fmEnvAmt keeps its initial value here, and only
    // the next test sets it to 0 as well.
    p.set_num(Key::lvl2, 0);
    p.set_num(Key::ratio2, 0.25);  // fm = 110 Hz: sidebands 14 px apart on a 1000 px plot
    const auto ms = spectrum_markers(p, 440.0, 1000.0f);
    // The carrier comes first, then the pairs going outwards, upper before lower: 440 + 110, 440 -
    // 110, 440 + 220 and so on.
    EXPECT_EQ(freqs(ms), (std::vector<double>{440, 550, 330, 660, 220, 770, 110}));
    EXPECT_EQ(ms[0].label, "fc");
    EXPECT_EQ(ms[1].label, "");  // fc+fm would sit 13.75 px from "fc"
    EXPECT_EQ(ms[2].label, "");  // and fc-fm as close on the other side
    // Four times the width puts the same sidebands 55 px from the carrier, enough room for the
    // labels dropped above.
    const auto wide = spectrum_markers(p, 440.0, 4000.0f);
    EXPECT_EQ(wide[1].label, "fc+fm");
    EXPECT_EQ(wide[2].label, "fc\u2212fm");
    EXPECT_EQ(wide[3].label, "");  // only the first pair is labelled
}

TEST(SpectrumMarkers, NoSidebandMarkersWithoutModulationAndFoldedOnesMarked) {
    P p = P::init();
    p.set_num(Key::lvl2, 0);
    p.set_num(Key::fmEnvAmt, 0);  // nothing wakes the modulator: no sidebands, no markers
    EXPECT_EQ(freqs(spectrum_markers(p, 440.0, 1000.0f)), std::vector<double>{440.0});
    p.set_num(Key::lvl2, 40);
    p.set_num(Key::ratio2, 0.75);  // fm = 330: fc - 2 fm = -220 folds to 220, fc - 3 fm to 550
    const auto ms = spectrum_markers(p, 440.0, 4000.0f);
    EXPECT_EQ(freqs(ms), (std::vector<double>{440, 770, 110, 1100, 220, 1430, 550}));
    // Index 4 is the lower half of the second pair, the 220 Hz that was -220 before folding.
    EXPECT_EQ(ms[4].label, "fold");
}

TEST(SpectrumMarkers, AmMarkersHaveTheirOwnLabels) {
    P p = P::init();
    p.set_str(Key::mode, "am");
    p.set_num(Key::amRateHz, 1000);
    const auto ms = spectrum_markers(p, 440.0, 4000.0f);
    ASSERT_EQ(ms.size(), 3u);
    EXPECT_EQ(ms[1].label, "fc+am");
    EXPECT_EQ(ms[2].label, "fc\u2212am");  // 560 Hz: folded through 0 Hz, drawn where it sounds
    // Depth 0 leaves nothing to modulate with, so only the carrier's marker remains.
    p.set_num(Key::amDepth, 0);
    EXPECT_EQ(spectrum_markers(p, 440.0, 4000.0f).size(), 1u);
}

TEST(SpectrumMarkers, AmMarksTheRateAroundTheSoundingCarrier) {
    P p = P::init();
    p.set_str(Key::mode, "am");
    p.set_num(Key::ratio1, 1.5);
    p.set_num(Key::amRateHz, 220);
    p.set_num(Key::amDepth, 200);
    const auto ms = spectrum_markers(p, 440.0, 1000.0f);
    // The carrier sounds at 440 * 1.5 = 660 Hz, and the rate of 220 Hz is added to and taken from
    // that, not from the note.
    EXPECT_EQ(freqs(ms), (std::vector<double>{660, 880, 440}));
    EXPECT_FLOAT_EQ(ms[0].opacity, 0.15f);
}

TEST(PredictionKey, ChangesWithEveryValueThePredictionReads) {
    const P p = P::init();
    const std::string base = prediction_key(p, 440.0, 48000.0);
    EXPECT_EQ(base, prediction_key(p, 440.0, 48000.0));
    EXPECT_NE(base, prediction_key(p, 440.5, 48000.0));
    EXPECT_NE(base, prediction_key(p, 440.0, 44100.0));
    // Each key is changed alone on a fresh copy, so a failure names the value that is missing.
    // Without it two different predictions would share one key.
    for (Key k : {Key::lvl2, Key::cutoff, Key::amDepth, Key::sub}) {
        P q = p;
        q.set_num(k, p.num(k) + 1);
        EXPECT_NE(base, prediction_key(q, 440.0, 48000.0)) << key_name(k);
    }
    P q = p;
    q.set_num(Key::atk, 1.0);  // the prediction does not read the envelope
    EXPECT_EQ(base, prediction_key(q, 440.0, 48000.0));
}

}  // namespace
}  // namespace tessaphon::ui
