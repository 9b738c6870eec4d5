// The spectrum's frequency axis: the range fitted to predicted lines, linear and logarithmic
// mapping, grid labels and harmonic labels that never overprint each other, and the live curve
// drawn on a fitted axis peaking where its line is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "ui/viz/fft_mags.h"
#include "ui/viz/spectrum_axis.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {
namespace {

// Width of one FFT bin: 23.4375 Hz for 2048 samples at 48 kHz, the same sizes the curve test at
// the end uses.
constexpr double kBin = 48000.0 / 2048.0;
constexpr float kCharW = 5.f;

struct FitCase {
    const char* name;
    std::vector<double> lines;
    AxisScale scale;
    float min_gap_px;  // neighbouring lines at least this far apart on a 380 px plot
};
// gtest finds this by argument-dependent lookup and prints the case's name in a failure; without
// it the struct would appear as raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FittedAxis : public ::testing::TestWithParam<FitCase> {};

TEST_P(FittedAxis, FramesEveryLineAndSpreadsThemApart) {
    const FitCase& c = GetParam();
    const float width = 380.f;
    // The fit gets the lines in the case's own order; the sorted copy below serves only to compare
    // neighbours.
    const SpectrumAxis axis = fitted_axis(c.lines, c.scale, kBin);
    EXPECT_EQ(axis.scale, c.scale);
    std::vector<double> sorted = c.lines;
    std::sort(sorted.begin(), sorted.end());
    for (double f : sorted) {
        // The margins are 2% of 380 px, so every line keeps more than 7.6 px from either edge.
        const float x = axis.x_of(f, width);
        EXPECT_GT(x, 0.02f * width) << f << " Hz sits on the left edge";
        EXPECT_LT(x, 0.98f * width) << f << " Hz sits on the right edge";
    }
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(axis.x_of(sorted[i], width) - axis.x_of(sorted[i - 1], width), c.min_gap_px)
            << sorted[i - 1] << " and " << sorted[i] << " Hz";
    // A logarithmic axis cannot start at 0 Hz, where the logarithm has no finite value, so its
    // lower limit is kLogFloorHz.
    EXPECT_GE(axis.lo_hz, c.scale == AxisScale::log ? kLogFloorHz : 0.0);
    EXPECT_LE(axis.hi_hz, kAxisTopHz);
    // Nudging every line by half a percent leaves the range where it was: turning a knob a
    // little does not make the axis swim.
    std::vector<double> nudged;
    // 261.6 Hz becomes about 262.9 Hz. The limits are compared exactly, so they may not follow the
    // lines continuously; they have to stay put under small changes.
    for (double f : c.lines) nudged.push_back(f * 1.005);
    const SpectrumAxis again = fitted_axis(nudged, c.scale, kBin);
    EXPECT_EQ(again.lo_hz, axis.lo_hz);
    EXPECT_EQ(again.hi_hz, axis.hi_hz);
}

// On the logarithmic axis the closest pair is the one with the smallest ratio: 1569.6 / 1308.0 =
// 1.2 in the FM family, but 1540 / 770 = 2 for the bell, which can therefore be held to a wider
// gap. PureToneLog has a single line, so its gap is never compared.
INSTANTIATE_TEST_SUITE_P(
    Predictions, FittedAxis,
    ::testing::Values(
        // AM at 220 Hz on a 261.6 Hz carrier: three lines that shared 30 px of the full axis.
        FitCase{"AmNearTheCarrier", {41.6, 261.6, 481.6}, AxisScale::linear, 90.f},
        // A slow AM just above the audible-rate threshold: as far apart as the analysis can tell.
        FitCase{"AmOneBinApart", {241.6, 261.6, 281.6}, AxisScale::linear, 12.f},
        FitCase{"FmFamilyLinear", {261.6, 523.2, 784.8, 1046.4, 1308.0, 1569.6}, AxisScale::linear, 40.f},
        FitCase{"FmFamilyLog", {261.6, 523.2, 784.8, 1046.4, 1308.0, 1569.6}, AxisScale::log, 20.f},
        FitCase{"BellLog", {110.0, 330.0, 770.0, 1540.0, 3410.0}, AxisScale::log, 40.f},
        FitCase{"PureToneLog", {440.0}, AxisScale::log, 0.f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittedAxis, NoLinesOrLinesAcrossTheViewKeepTheWholeAxis) {
    EXPECT_EQ(fitted_axis({}, AxisScale::linear, kBin), full_axis(AxisScale::linear));
    EXPECT_EQ(fitted_axis({}, AxisScale::log, kBin), full_axis(AxisScale::log));
    const std::vector<double> wide = {100.0, 7000.0};
    EXPECT_EQ(fitted_axis(wide, AxisScale::linear, kBin), full_axis(AxisScale::linear));
    EXPECT_EQ(fitted_axis(wide, AxisScale::log, kBin), full_axis(AxisScale::log));
    // Zero, negative and too high frequencies must be left out before the range is fitted. With
    // none remaining, the result is the same as for an empty list.
    const std::vector<double> outside = {0.0, -50.0, 9000.0};  // nothing the view could show
    EXPECT_EQ(fitted_axis(outside, AxisScale::linear, kBin), full_axis(AxisScale::linear));
    // Never narrower than the analysis resolves: one line alone still spans 16 bins.
    const SpectrumAxis one = fitted_axis(std::vector<double>{2000.0}, AxisScale::linear, kBin);
    // 16 bins of 23.4375 Hz make 375 Hz, so a lone line is not stretched into a view with no
    // detail to show.
    EXPECT_GE(one.hi_hz - one.lo_hz, 16.0 * kBin);
}

TEST(AxisMapping, LinearSpacesHertzAndLogSpacesOctavesEvenly) {
    const float w = 500.f;
    const SpectrumAxis lin{200.0, 1200.0, AxisScale::linear};
    EXPECT_FLOAT_EQ(lin.x_of(200.0, w), 0.f);
    EXPECT_FLOAT_EQ(lin.x_of(1200.0, w), w);
    // 500 px for 1000 Hz gives 50 px per 100 Hz, wherever on the axis the step is taken.
    EXPECT_NEAR(lin.x_of(500.0, w) - lin.x_of(400.0, w), lin.x_of(1100.0, w) - lin.x_of(1000.0, w), 1e-3);
    const SpectrumAxis log{50.0, 6400.0, AxisScale::log};
    EXPECT_FLOAT_EQ(log.x_of(50.0, w), 0.f);
    EXPECT_NEAR(log.x_of(6400.0, w), w, 1e-3);
    // 100 to 200 Hz and 1600 to 3200 Hz are one octave each, about 71.4 px of the 500.
    EXPECT_NEAR(log.x_of(200.0, w) - log.x_of(100.0, w), log.x_of(3200.0, w) - log.x_of(1600.0, w), 1e-3);
    EXPECT_NEAR(log.x_of(100.0, w), w / 7.f, 1e-3);  // seven octaves across the width
    // Checks that hz_at undoes x_of on both scales: pixel to hertz and back has to land within a
    // thousandth of a pixel.
    for (const SpectrumAxis& a : {lin, log, full_axis(AxisScale::log)}) {
        for (double x : {0.0, 17.5, 250.0, 499.0}) EXPECT_NEAR(a.x_of(a.hz_at(x, w), w), x, 1e-3);
    }
    EXPECT_LT(log.x_of(0.0, w), 0.f) << "0 Hz lies off a logarithmic axis";
}

// From 1000 Hz up the label counts in thousands and drops zeros at the end: 2250 gives "2.25k" but
// 1000 just "1k".
TEST(AxisLabels, ShortAndRound) {
    EXPECT_EQ(hz_label(250.0), "250");
    EXPECT_EQ(hz_label(20.0), "20");
    EXPECT_EQ(hz_label(1000.0), "1k");
    EXPECT_EQ(hz_label(1500.0), "1.5k");
    EXPECT_EQ(hz_label(2250.0), "2.25k");
    EXPECT_EQ(hz_label(8000.0), "8k");
    EXPECT_EQ(harmonic_label(3), "3f");
}

struct TickCase {
    const char* name;
    SpectrumAxis axis;
    float width;
};
void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class AxisTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(AxisTicks, RoundLinesInsideWithLabelsThatNeverTouch) {
    const TickCase& c = GetParam();
    // The last two numbers are the offset of a label from its line and the least space between two
    // labels; the checks below use the same 3 and 6.
    const std::vector<AxisTick> ticks = axis_ticks(c.axis, c.width, kCharW, 3.f, 6.f);
    ASSERT_GE(ticks.size(), 2u);
    std::size_t labelled = 0;
    // Far off to the left, so that the first label passes the spacing check.
    float last_end = -1e9f;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const AxisTick& t = ticks[i];
        EXPECT_TRUE(c.axis.shows(t.hz)) << t.hz;
        EXPECT_FLOAT_EQ(t.x, c.axis.x_of(t.hz, c.width));
        // Strictly rising frequencies rule out doubled lines, and the spacing check needs them: it
        // compares each label only with the last one before it.
        if (i > 0) {
            EXPECT_GT(t.hz, ticks[i - 1].hz);
        }
        // A line may go without a number when there is no room for one; it is still checked for
        // place and order.
        if (t.label.empty()) continue;
        ++labelled;
        EXPECT_EQ(t.label, hz_label(t.hz));
        // At 5 px a character "1.5k" is 20 px wide. On a line at x = 100 it covers 103 to 123, so
        // the next label may start at 129, on a line at 126 or later.
        const float x0 = t.x + 3.f, x1 = x0 + kCharW * static_cast<float>(t.label.size());
        EXPECT_GE(x0, last_end + 6.f) << t.label << " runs into the label before it";
        EXPECT_LE(x1, c.width) << t.label << " passes the right edge";
        last_end = x1;
    }
    EXPECT_GE(labelled, 2u) << "an axis needs at least two numbers to be read";
}

// No power of ten lies between 240 and 400 Hz, so the zoom under an octave fails if lines are put
// at decades alone. The 160 px case presses on the labels instead.
INSTANTIATE_TEST_SUITE_P(
    Axes, AxisTicks,
    ::testing::Values(TickCase{"FullLinearNarrow", full_axis(AxisScale::linear), 200.f},
                      TickCase{"FullLinearWide", full_axis(AxisScale::linear), 800.f},
                      TickCase{"FullLog", full_axis(AxisScale::log), 380.f},
                      TickCase{"FullLogNarrow", full_axis(AxisScale::log), 160.f},
                      TickCase{"ZoomedLinear", SpectrumAxis{100.0, 500.0, AxisScale::linear}, 380.f},
                      TickCase{"ZoomedLogUnderAnOctave", SpectrumAxis{240.0, 400.0, AxisScale::log}, 380.f},
                      TickCase{"ZoomedLogDecades", SpectrumAxis{60.0, 5000.0, AxisScale::log}, 380.f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HarmonicGrid, LinesAtMultiplesOfTheNoteLabelledSparingly) {
    const float w = 380.f;
    for (const SpectrumAxis& axis : {full_axis(AxisScale::linear), full_axis(AxisScale::log),
                                     SpectrumAxis{0.0, 2000.0, AxisScale::linear}}) {
        // The 40 is the least distance between labelled lines. On the whole linear axis the
        // harmonics are about 12.4 px apart, so after the fundamental the next label can come at
        // harmonic 5, some 49.7 px on.
        const auto lines = harmonic_lines(axis, 261.63, w, 40.f);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().k, 1);
        EXPECT_TRUE(lines.front().labelled) << "the fundamental is always named";
        float last_label = -1e9f;
        for (const HarmonicLine& h : lines) {
            EXPECT_NEAR(h.x, axis.x_of(h.k * 261.63, w), 1e-3);
            if (!h.labelled) continue;
            EXPECT_GE(h.x - last_label, 40.f) << "harmonic " << h.k;
            last_label = h.x;
        }
        // n labels have n - 1 gaps of at least 40 px between them, hence n * 40 <= w + 40: no more
        // than 10 labels on 380 px.
        const auto labelled = std::count_if(lines.begin(), lines.end(), [](const HarmonicLine& h) { return h.labelled; });
        EXPECT_LE(labelled * 40.f, w + 40.f);
    }
    // 30 Hz steps on the whole linear axis are 1.4 px apart: a wash of grey, so no grid.
    EXPECT_TRUE(harmonic_lines(full_axis(AxisScale::linear), 30.0, 380.f).empty());
    EXPECT_TRUE(harmonic_lines(full_axis(AxisScale::linear), 0.0, 380.f).empty());
}

TEST(LabelPlacement, EarlierLabelsWinAndNoneLeaveThePlot) {
    // The second span overlaps the first and is dropped. The third overlaps only that dropped one
    // and starts 5 px after the first ends, more than the 4 asked for, so it stays. The fifth
    // begins left of 0 and the last ends beyond 220.
    const std::vector<LabelSpan> spans = {{10, 40}, {30, 60}, {45, 70}, {95, 120}, {-5, 10}, {200, 230}};
    std::vector<bool> keep;
    place_labels(spans, 220.f, 4.f, keep);
    EXPECT_EQ(keep, (std::vector<bool>{true, false, true, true, false, false}));
}

TEST(ZoomedCurve, PeaksWhereItsLineIsOnEitherScale) {
    // The amplitude is a mere 0.002 to keep the peak below the top of the view. Cut off there, it
    // would be a plateau, and max_element returns its left end.
    std::vector<float> samples(2048);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.002 * std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
    std::vector<float> mags(1024);
    fft_mags(samples, mags);
    // Only 440 Hz sounds. The other two lines are there to set the range the axis is fitted to.
    const std::vector<double> lines = {440.0, 660.0, 220.0};
    for (AxisScale scale : {AxisScale::linear, AxisScale::log}) {
        const SpectrumAxis axis = fitted_axis(lines, scale, kBin);
        std::vector<float> curve;
        spectrum_curve_into(mags, 380.f, 48000.0, axis, curve);
        // One point per pixel with both ends included, so an index into the curve is also its x
        // position.
        ASSERT_EQ(curve.size(), 381u);
        // The strongest bin is 19, at 445.3 Hz, so the peak may sit slightly right of the true
        // line. The allowance is worked out at 440 Hz because on the logarithmic scale a hertz is
        // not equally wide everywhere; the extra pixel covers rounding to whole points.
        const auto x = std::max_element(curve.begin(), curve.end()) - curve.begin();
        // Within a bin's half width on the zoomed axis (the bin holding 440 Hz is 18.77 bins in).
        const float half_bin = axis.x_of(440.0 + kBin / 2, 380.f) - axis.x_of(440.0, 380.f);
        EXPECT_NEAR(static_cast<double>(x), axis.x_of(440.0, 380.f), half_bin + 1.0);
    }
}

}  // namespace
}  // namespace tessaphon::ui
