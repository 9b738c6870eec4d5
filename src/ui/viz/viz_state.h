// What the visualisations keep between frames (window thread).
#pragma once

#include <array>
#include <string>

#include "bessel/explainer_rows.h"
#include "bessel/predict.h"

namespace tessaphon::ui {

struct VizState {
    std::array<float, 1024> smoothed{};  // per-bin magnitudes after frame-to-frame smoothing
    std::array<float, 1024> fft{};       // this frame's magnitudes
    std::string prediction_key;          // what `prediction` was computed from
    SpectrumPrediction prediction;
    ExplainerFollow follow;              // the note the explainer shows and its drifting offset
    bool has_signal = false;
};

}  // namespace tessaphon::ui
