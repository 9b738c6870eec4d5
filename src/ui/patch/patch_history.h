// The undo and redo sides of the patch document: one step per gesture (a drag, a wheel burst
// on one knob, a rack gesture, a load, SURPRISE, a paste, a step edit), each holding the
// patch before and after it. Bounded: the oldest steps leave past kHistorySteps.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "state/catalogue.h"

namespace tessaphon::ui {

inline constexpr std::size_t kHistorySteps = 600;

// What the document is besides its parameters.
struct DocState {
    P patch;
    std::optional<std::size_t> preset;
    std::string name;
};

struct HistoryStep {
    DocState before, after;
    std::optional<Key> key;  // a single control's gesture; none for loads and compound edits
    std::string what;        // "load Glass Keys", "SURPRISE", "routing", ... (empty: a control)
    bool open = true;        // further edits of the same gesture still join it
};

// "CUTOFF 1.20 kHz -> 800 Hz" for a control's step, else the step's own words.
std::string step_text(const HistoryStep& step);

class PatchHistory {
public:
    // Before a change: joins the open step of the same gesture or opens a new one, and a new
    // edit clears the redo side. `key` none starts a step of its own.
    void begin(const DocState& now, std::optional<Key> key, std::string what);
    // After the change: the step's after-state; a step that changed nothing is dropped.
    void end(const DocState& now);
    // Closes the open step: the next edit starts a new one.
    void seal();

    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    const HistoryStep* next_undo() const { return undo_.empty() ? nullptr : &undo_.back(); }
    const HistoryStep* next_redo() const { return redo_.empty() ? nullptr : &redo_.back(); }
    // Moves the newest step across; the state to restore, or none.
    std::optional<DocState> undo();
    std::optional<DocState> redo();
    std::size_t size() const { return undo_.size(); }

private:
    std::deque<HistoryStep> undo_, redo_;
};

}  // namespace tessaphon::ui
