// Sound-matching challenges: a hidden target patch, a starting patch that differs from it in a
// few unlocked controls, and the lesson each belongs to. The learner moves only the unlocked
// controls until their sound matches the target's (scored in match_score.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon {

// One setting: a number, or a string when `text` is set.
struct ChallengeValue {
    Key key;
    double num = 0.0;
    const char* text = nullptr;
};

// An unlocked control, its starting value and a step a learner would take on it (the scoring
// tests walk away from the target in such steps).
struct Unlocked {
    Key key;
    double start;
    double step;
};

struct Challenge {
    std::string_view title;
    std::string_view task;              // what to do, shown on the card
    std::size_t lesson;                 // 0..4: the lesson it ends or belongs to
    std::string_view preset;            // factory preset both patches start from ("" for the default patch)
    std::vector<ChallengeValue> base;   // set on both, after the preset
    std::vector<ChallengeValue> target; // the hidden answer (unlocked keys only)
    std::vector<Unlocked> unlocked;
    int note = 57;                      // the note both are played and scored at
};

// The challenges, numbered from 1 in the command line and the window.
std::span<const Challenge> challenges();
// Number n (1-based), or none.
const Challenge* challenge(std::size_t n) noexcept;
// The last challenge of a lesson (the one that ends it), 1-based; none when it has none.
std::optional<std::size_t> lesson_challenge(std::size_t lesson) noexcept;

// The patch the learner starts from, and the hidden target.
P challenge_start(const Challenge& c);
P challenge_target(const Challenge& c);

// Whether `key` may be moved in this challenge.
bool is_unlocked(const Challenge& c, Key key) noexcept;

// The learner's patch with every locked value put back to the challenge's: whatever the
// window or the command line did to other controls does not count.
P locked_to_challenge(const Challenge& c, const P& own);

}  // namespace tessaphon
