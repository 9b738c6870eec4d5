// The card of sound-matching: the list of challenges with the learner's best scores, and the
// running challenge with its task, the TARGET / YOURS flip, the score against the pass mark and
// the hints.
#pragma once

#include <cstddef>

namespace tessaphon::ui {

struct Frame;

struct MatchCardAction {
    enum class Kind { none, close, start, list, flip, play, lessons };
    Kind kind = Kind::none;
    std::size_t n = 0;  // the challenge to start
};

// Draws the card's body inside the lesson card window; acts on nothing itself.
MatchCardAction draw_match_card(Frame& app, float inner);
// Everything but close, which the caller does.
void apply_match_action(Frame& app, const MatchCardAction& action);

}  // namespace tessaphon::ui
