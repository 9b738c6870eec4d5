// What the visualisations keep between frames.
#pragma once

namespace tessaphon::ui {

// State of the visualisations (scope trigger, spectrum smoothing, FFT buffers).
struct VizState {};

}  // namespace tessaphon::ui
