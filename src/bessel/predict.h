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
// Non-sine carriers without modulation sound their harmonic series; a single-operator
// loop on an unmodulated carrier sounds the feedback series; feedback too faint to matter
// (its added lines below -30 dB) is left out.
SpectrumPrediction predict_spectrum(const P& patch, double f0, double sample_rate = 48000.0);

// The same note at the peak of its FM index envelope (the strike): the envelope's peak
// index shared among the modulators as the voice shares it. No bars (and no reason) when
// the patch has no index envelope: then the strike sounds like the sustain.
SpectrumPrediction predict_strike(const P& patch, double f0, double sample_rate = 48000.0);

// Index envelope peak in radians as the voice plays it: fmEnvAmt / 100 x 12, 0 in mode "am".
double strike_index(const P& patch) noexcept;

// Feedback of `beta` radians changes a sine by its second harmonic, about beta / 2; a loop
// whose added lines stay below -30 dB (0.0316) does not change the sound.
inline constexpr double kAudibleFeedbackLine = 0.0316;

}  // namespace tessaphon
