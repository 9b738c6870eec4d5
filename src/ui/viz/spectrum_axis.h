// The spectrum view's frequency axis: its range (the whole 0..8 kHz, or fitted to the predicted
// lines), linear or logarithmic mapping, grid ticks, the harmonic grid of the played note, and
// label placement that keeps labels apart. No drawing here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaphon::ui {

enum class AxisScale : std::uint8_t { linear, log };

inline constexpr double kAxisTopHz = 8000.0;  // the highest frequency the view ever shows
inline constexpr double kLogFloorHz = 20.0;    // where a logarithmic axis starts at the earliest

struct SpectrumAxis {
    double lo_hz = 0.0, hi_hz = kAxisTopHz;
    AxisScale scale = AxisScale::linear;

    // Pixels from the left edge of a plot `width` pixels wide; outside [0, width] when outside the range.
    float x_of(double hz, float width) const noexcept;
    // The inverse: the frequency at pixel x.
    double hz_at(double x, float width) const noexcept;
    bool shows(double hz) const noexcept { return hz > lo_hz && hz < hi_hz; }
    bool operator==(const SpectrumAxis&) const = default;
};

// 0..8 kHz linear, 20 Hz..8 kHz logarithmic.
SpectrumAxis full_axis(AxisScale scale) noexcept;

// The range that frames the given lines (Hz; those outside 0..8 kHz ignored) with a margin, never
// narrower than the analysis can resolve (`bin_hz`, the FFT's bin width) and rounded to steps of
// the grid, so small changes of the lines leave the range alone. No lines: the full axis.
SpectrumAxis fitted_axis(std::span<const double> lines_hz, AxisScale scale, double bin_hz);

// A grid line at a round frequency with its label ("250", "1.5k").
struct AxisTick {
    double hz = 0.0;
    float x = 0.f;       // pixels from the plot's left edge
    std::string label;   // empty: drawn without a label (no room)
};
// Round frequencies inside the range, about one per `spacing` pixels; labels start `pad` pixels
// right of their line, `char_w` pixels a character, and are dropped where they would come within
// `gap` pixels of a kept one or pass the right edge.
std::vector<AxisTick> axis_ticks(const SpectrumAxis& axis, float width, float char_w, float pad = 3.f,
                                 float gap = 6.f, float spacing = 70.f);

// "250" below 1 kHz, "1k", "1.5k", "2.25k" above.
std::string hz_label(double hz);

// The played note's harmonics k x f0 inside the range, labelled "1f".."Nf" sparingly: the
// first, then every s-th with s chosen so labelled lines stand at least `label_every` pixels apart.
struct HarmonicLine {
    int k = 1;
    float x = 0.f;
    bool labelled = false;
};
std::vector<HarmonicLine> harmonic_lines(const SpectrumAxis& axis, double f0, float width, float label_every = 40.f);
std::string harmonic_label(int k);

// A label's horizontal extent in pixels.
struct LabelSpan {
    float x0 = 0.f, x1 = 0.f;
};
// Takes labels in priority order and keeps each that stays inside [0, limit] and at least `gap`
// pixels from every label kept before it; `keep[i]` says whether label i is drawn.
void place_labels(std::span<const LabelSpan> spans, float limit, float gap, std::vector<bool>& keep);

}  // namespace tessaphon::ui
