// Sideband prediction: the spectrum FM (Bessel) and AM theory give for the sustained sound of a patch.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon {

inline constexpr std::size_t kMaxPredictedLines = 64;

struct SpectrumPrediction {
    // (frequency Hz, amplitude), strongest first, the strongest normalised to 1.
    // Frequencies are where the lines sound: below the Nyquist frequency.
    std::vector<std::pair<double, double>> bars;
    std::vector<std::uint8_t> kinds;    // per bar: 0 carrier or FM line, 1 where an AM sideband contributed
    std::vector<std::uint8_t> aliases;  // per bar: 1 when it sounds there only by folding back from above Nyquist
    // Empty when bars are given; otherwise "non sine waves", "stacked modulators",
    // "feedback on" or "tremolo rate", and bars is empty.
    std::string reason;
};

// What a held note of frequency f0 sounds like once its envelopes have settled
// (the FM index envelope has decayed, the filter envelope sits at its sustain).
// Models the voice as the engine plays it: sine-phase carrier and FM lines and
// cosine-phase AM sidebands added as phasors where they coincide, lines folded
// through 0 Hz and back from the Nyquist frequency of `sample_rate`, the sub
// oscillator, and every line weighted by the voice filter and the master tilt.
SpectrumPrediction predict_spectrum(const P& patch, double f0, double sample_rate = 48000.0);

}  // namespace tessaphon
