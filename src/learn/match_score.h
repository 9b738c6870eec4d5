// Scoring a sound against a challenge's target: both patches are rendered offline and played
// the same note, and their spectra (at the strike and in the sustain), their loudness
// movement and their predicted lines are compared. 100 is the target's own sound.
#pragma once

#include <string>
#include <vector>

#include "learn/challenges.h"
#include "state/catalogue.h"

namespace tessaphon {

inline constexpr int kMatchPassMark = 80;

// What the ear gets from one rendered note, on shared frequency and time grids.
struct SoundPrint {
    std::vector<double> strike_db;   // log-frequency bands, first 85 ms
    std::vector<double> sustain_db;  // log-frequency bands, the settled note
    std::vector<double> motion_db;   // the loudness envelope's modulation spectrum (0.5..40 Hz)
    std::vector<double> predicted_db;  // the predicted lines in the same bands (empty when hidden)
    double level_db = -120.0;        // overall loudness of the sustain
    std::vector<double> structure;   // the explainer's quantities, scaled (sound_structure)
};

// Carrier frequency, sideband spacing, index, AM rate and depth, feedback: what the explainer
// says about the sound, scaled so that a step a learner hears weighs about 1.
std::vector<double> sound_structure(const P& patch, double f0);

// Renders `patch` playing `note` and measures it (about 1.2 s of audio).
SoundPrint sound_print(const P& patch, int note);

// Distance between the measured and predicted spectra and the loudness movement (dB-like).
double spectral_distance(const SoundPrint& own, const SoundPrint& target);
// The spectral distance, saturating near 4, plus the structure difference: 0 for equal
// prints, growing steadily as the sounds part.
double print_distance(const SoundPrint& own, const SoundPrint& target);
// 0..100: 100 at distance 0, the pass mark at a distance a trained ear still notices.
int score_from_distance(double distance) noexcept;

struct MatchResult {
    int score = 0;
    bool passed = false;
    std::vector<std::string> hints;  // the biggest differences, in words (at most two)
};

// Scores the learner's patch (its locked values put back first) against the challenge.
MatchResult match(const Challenge& c, const P& own);
// The same with the target's print measured once and kept (the window scores every edit).
MatchResult match(const Challenge& c, const P& own, const SoundPrint& target_print);

}  // namespace tessaphon
