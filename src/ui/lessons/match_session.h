// A sound-matching challenge in the window: the learner's patch starts from the challenge's,
// every control but the challenge's own is locked in the patch document, TARGET flips the
// engine to the hidden target sound and back, and every settled edit is scored off the window
// thread. Window thread only; no drawing here, so tests drive it through a PatchDoc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "learn/challenges.h"
#include "learn/match_progress.h"
#include "learn/match_score.h"
#include "learn/match_worker.h"

namespace tessaphon::ui {

class PatchDoc;

// The key that flips between TARGET and YOURS ('B', as in A/B listening; not a typing key).
inline constexpr int kFlipKey = 'B';
// An edit is scored once the patch has rested this long, seconds.
inline constexpr double kScoreSettleS = 0.25;

struct MatchSession {
    bool active = false;
    bool picking = false;            // the card lists the challenges
    std::size_t number = 0;          // the running challenge, from 1
    std::optional<std::size_t> from_lesson;  // the lesson it ended, when it came from one
    bool target_on = false;          // the engine plays the hidden target
    std::optional<MatchResult> result;   // the latest score of the learner's own sound
    bool scoring = false;            // a score for the current patch is on its way
    bool synchronous = false;        // tests: score inside tick_match instead of on the worker
    std::uint64_t seen_rev = ~std::uint64_t{0};  // the patch revision last looked at
    double changed_at = 0.0;
    std::uint64_t asked_rev = ~std::uint64_t{0};  // the revision last sent for scoring
    std::uint64_t seen_refusals = 0;
    MatchProgress progress;
    std::optional<std::string> progress_path;  // none: progress is kept for this run only
    bool progress_loaded = false;
    bool new_best = false;           // the latest score beat the kept best
    std::size_t shown = 0;           // the challenge the window has brought its controls up for
    std::shared_ptr<MatchWorker> worker;  // started on the first challenge
};

const Challenge* running_challenge(const MatchSession& m) noexcept;

// Reads the progress file once (from match_progress_path() unless a path was set).
void ensure_progress(MatchSession& m);

// Loads challenge n's starting patch (a refused load when another challenge still locks the
// patch is lifted first) and locks every other control. False for an unknown number.
bool start_match(MatchSession& m, PatchDoc& doc, std::size_t n, double now_s);
// Flips the engine between the target and the learner's patch; the patch document and the
// controls keep showing the learner's own values, so the target stays hidden.
void flip_target(MatchSession& m, PatchDoc& doc);
// Leaves the challenge: the learner's sound plays again, the locks lift, the patch stays.
void end_match(MatchSession& m, PatchDoc& doc);

// What happened this frame that the window should say.
struct MatchTick {
    std::optional<std::string> status;  // a locked control refused an edit, a pass, a new best
};
// Once per frame: an edit while TARGET plays flips back to the learner's sound; a patch that
// has rested kScoreSettleS is scored; a finished score is taken and a new best kept on disk.
MatchTick tick_match(MatchSession& m, PatchDoc& doc, double now_s);

// "OP2 LEVEL and OP2 RATIO": the unlocked controls by their labels.
std::string unlocked_labels(const Challenge& c);

}  // namespace tessaphon::ui
