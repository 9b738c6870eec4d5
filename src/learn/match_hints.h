// Hints for a sound-matching challenge: the biggest differences between the learner's sound
// and the target's, said in the explainer's words ("your sidebands are 440 Hz apart, the
// target's 880 Hz"), never as the target's knob value.
#pragma once

#include <string>
#include <vector>

#include "learn/challenges.h"
#include "state/catalogue.h"

namespace tessaphon {

// At most two hints, the largest difference first; empty when the unlocked controls agree.
std::vector<std::string> match_hints(const Challenge& c, const P& own, const P& target);

}  // namespace tessaphon
