// What the visualisations keep between frames (window thread).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "bessel/explainer_rows.h"
#include "bessel/explainer_text.h"
#include "bessel/predict.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {

// The explainer's rows and words, rebuilt only when the patch or the followed note changes.
// The rows are built at offset 0: every row function shifted by an offset o equals the
// unshifted one read at t + o, so the drifting offset is applied while drawing.
struct ExplainerCache {
    std::uint64_t rev = ~std::uint64_t{0};
    double f0 = -1.0;
    std::array<ExplainerRow, 3> rows;
    std::vector<Seg> segs;
    std::string formula;
};

// The predicted spectrum and what is drawn from it.
struct PredictionCache {
    std::uint64_t rev = ~std::uint64_t{0};  // patch, note and rate the key below was last checked for
    double f0 = -1.0;
    double sample_rate = 0.0;
    std::string key;                        // what `prediction` was computed from
    SpectrumPrediction prediction;
    std::vector<GhostBar> ghosts;
    std::string caption;
    std::uint64_t serial = 0;               // bumped whenever `ghosts` is rebuilt
};

// How the spectrum is looked at: its axis scale, whether the axis fits the predicted lines,
// and the played note's harmonic grid.
struct SpectrumView {
    AxisScale scale = AxisScale::linear;
    bool fit = true;
    bool harmonics = false;
    bool operator==(const SpectrumView&) const = default;
};

// What the spectrum plot draws besides the live curve, rebuilt when the patch, the note, the
// prediction, the plot width or the view changes: the axis, its grid, the harmonic lines and
// the dashed markers with the labels that keep clear of each other.
struct PlotCache {
    std::uint64_t rev = ~std::uint64_t{0};
    std::uint64_t serial = ~std::uint64_t{0};  // the prediction it was fitted to
    double f0 = -1.0;
    float width = -1.0f;
    double sample_rate = -1.0;
    SpectrumView view;
    SpectrumAxis axis;
    std::vector<AxisTick> ticks;
    std::vector<HarmonicLine> harmonics;
    std::vector<Marker> markers;
};

// Per-frame drawing buffers that keep their capacity.
struct VizScratch {
    std::vector<ImVec2> upper, lower;
    std::vector<float> curve;
};

struct VizState {
    std::array<float, 1024> smoothed{};  // per-bin magnitudes after frame-to-frame smoothing
    std::array<float, 1024> fft{};       // this frame's magnitudes
    PredictionCache predicted;
    ExplainerCache explainer;
    PlotCache plot;
    SpectrumView view;
    VizScratch scratch;
    ExplainerFollow follow;              // the note the explainer shows and its drifting offset
    bool has_signal = false;
};

}  // namespace tessaphon::ui
