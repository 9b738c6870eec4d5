// The numbers behind the scope and spectrum views: trigger, layout, curve, bars and markers.
// No drawing here; the panels turn these into shapes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bessel/predict.h"
#include "state/catalogue.h"
#include "ui/viz/spectrum_axis.h"

namespace tessaphon::ui {

inline constexpr double kSpectrumTopHz = 8000.0;  // the spectrum view spans 0..8000 Hz
inline constexpr float kVizGap = 14.0f;

// First index i in 1..1023 with s[i-1] <= 0 < s[i]; 0 when there is none.
std::size_t scope_trigger(std::span<const float> samples) noexcept;

// Whether the scope holds anything worth drawing.
bool has_signal(std::span<const float> samples) noexcept;

struct VizLayout {
    bool stacked = false;      // one column: explainer, scope, spectrum
    float left_width = 0.0f;   // explainer column (two columns)
    float right_width = 0.0f;  // scope and spectrum column (two columns)
};
VizLayout viz_layout(float width) noexcept;

// Height fraction (0..1) of the live curve at each pixel column x = 0..max(floor(width), 2).
std::vector<float> spectrum_curve(std::span<const float> smoothed, float width, double sample_rate);
// The same into `out`, which keeps its capacity from frame to frame.
void spectrum_curve_into(std::span<const float> smoothed, float width, double sample_rate, std::vector<float>& out);
// The same over any axis: column x reads the spectrum at axis.hz_at(x), between bins interpolated,
// so a zoomed view draws a smooth curve rather than steps.
void spectrum_curve_into(std::span<const float> smoothed, float width, double sample_rate, const SpectrumAxis& axis,
                         std::vector<float>& out);
// S = 0.82 S + 0.18 new, bin by bin.
void smooth_spectrum(std::span<float> smoothed, std::span<const float> fresh) noexcept;

struct GhostBar {
    double freq_hz = 0.0;
    float level = 0.0f;  // height fraction 0..1 (-70 dB .. 0 dB)
    bool carrier = true; // kind 0
    bool alias = false;
};
// Bars strictly inside 0..8000 Hz, their height from the level relative to the strongest.
std::vector<GhostBar> ghost_bars(const SpectrumPrediction& prediction);

struct Marker {
    double freq_hz = 0.0;
    float opacity = 1.0f;
    std::string label;  // empty: none (or dropped for spacing)
    std::uint8_t accent = 0;
};
// The carrier and the sidebands the formulas predict for the played note f0,
// inside 0..8000 Hz, labels dropped where they would come within 26 px of the
// previous one on a plot `width` pixels wide.
std::vector<Marker> spectrum_markers(const P& patch, double f0, float width);
// The same on any axis: markers outside it left out, labels spaced by their place on it.
std::vector<Marker> spectrum_markers(const P& patch, double f0, float width, const SpectrumAxis& axis);

// The signature of everything predict_spectrum reads; the prediction is recomputed when it changes.
std::string prediction_key(const P& patch, double f0, double sample_rate);

// Caption under the spectrum.
std::string spectrum_caption(const SpectrumPrediction& prediction);

}  // namespace tessaphon::ui
