// The strike of a note: its spectrum at the peak of the FM index envelope, and the feedback
// level below which a loop does not change the sound.
#pragma once

#include "bessel/predict.h"
#include "state/catalogue.h"

namespace tessaphon {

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
