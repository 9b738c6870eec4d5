// The window's patch document: the only home of the patch the window shows and the only path by
// which it changes. Every change is clamped by the control table, stored here and pushed to the
// engine as the matching command, so the window's copy and the engine's copy never drift apart.
// Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cmd.h"
#include "graph/graph.h"
#include "rt/cmd_queue.h"
#include "state/catalogue.h"
#include "state/seq_pattern.h"
#include "ui/patch/patch_history.h"

namespace tessaphon::ui {

class PatchDoc {
public:
    explicit PatchDoc(std::shared_ptr<CmdQueue> cmds);

    const P& patch() const { return patch_; }
    // Bumped by every change of the patch: caches of derived texts and pictures key on it.
    std::uint64_t rev() const { return rev_; }
    // The factory preset the patch still is, if no edit has left it.
    const std::optional<std::size_t>& preset() const { return preset_; }
    const std::string& name() const { return name_; }

    // Single parameter edits; values outside the control table are clamped or dropped.
    // Returns whether the value was stored.
    bool set_num(std::string_view key, double value);
    bool set_str(std::string_view key, std::string_view value);
    bool set_val(std::string_view key, const PVal& value);
    // A value that follows an outside source (the tempo of an external MIDI clock): clamped,
    // stored and sent like a knob edit, but no step of the undo history of its own.
    bool follow_num(Key key, double value);
    // A lesson step's value, stored as given without touching the preset name.
    void set_raw(Key key, const PVal& value);
    void commit_seq(const SeqPattern& steps);
    // A routing from the rack, the matrix or the algorithm picker: the graph text, then FEEDBACK
    // showing its first loop's depth (0 without loops).
    void set_graph(const Graph& graph);
    // The depth (percent, clamped to 0..100) of feedback loop `loop` of the current routing, the
    // routing and its name otherwise kept. A drag of one loop's depth is one step to undo.
    // Returns whether the routing has that loop (and the edit was not refused).
    bool set_loop_depth(std::size_t loop, int depth);

    // Whole-patch loads: one LoadPatch command each.
    void load_preset(std::size_t index);
    // Outside input (a library entry, a code, SURPRISE): sanitised over the defaults. `what`
    // names the step in the undo history ("SURPRISE", "paste ..."); empty: "load NAME".
    void apply_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list,
                    std::string_view what = {});
    // The patch was saved under this name.
    void rename(std::string name) { name_ = std::move(name); }

    // A rate knob that a tempo sync switch has taken over, or a control locked by a challenge.
    bool knob_parked(std::string_view key) const;

    // A sound-matching challenge: only `unlocked` may change. Every other edit through this
    // document (a control, a routing, a step, a load, undo or redo across a locked value,
    // COMPARE) is refused and counted, so the window can say why nothing moved.
    void lock_except(std::vector<Key> unlocked);
    void unlock() { lock_.reset(); }
    bool lock_active() const { return lock_.has_value(); }
    bool locked(Key key) const;
    bool locked(std::string_view key) const;
    std::uint64_t refusals() const { return refusals_; }

    // Undo and redo, one gesture at a time; the engine gets only the keys that differ, so
    // sounding notes carry on.
    bool undo();
    bool redo();
    const PatchHistory& history() const { return history_; }
    // Once a frame: a press of a mouse button, or a pause of 0.4 s without a button held,
    // ends the gesture in progress (a drag, a wheel burst, a run of controller moves).
    void tick(double now_s, bool button_down, bool button_pressed);
    // Ends the gesture in progress now.
    void seal() { history_.seal(); }
    // The start of the run: nothing before this can be undone, and it is the compare reference.
    void forget_history() { history_ = PatchHistory(); reference_ = state(); }

    // COMPARE: switches between the current edit and the reference (the patch as last loaded
    // or saved) without restarting notes. An edit while comparing goes on from the reference;
    // undo brings the edit back.
    void toggle_compare();
    bool comparing() const { return comparing_; }
    const P& reference() const { return comparing_ ? edit_.patch : reference_.patch; }
    // The patch was saved: it becomes the reference.
    void mark_saved() { reference_ = state(); }

    void send(Cmd cmd) { cmds_->send(cmd); }
    CmdQueue& cmds() { return *cmds_; }
    const std::shared_ptr<CmdQueue>& cmds_shared() const { return cmds_; }

private:
    void changed() { ++rev_; }
    DocState state() const { return {patch_, preset_, name_}; }
    // Brackets one edit for the history; nested edits (a routing's two keys) join the outer one.
    void begin(std::optional<Key> key, std::string what);
    void end();
    void restore(const DocState& target);
    // Counts a refusal when `key` is locked.
    bool refuse(std::optional<Key> key);
    bool changes_locked(const P& other) const;

    std::shared_ptr<CmdQueue> cmds_;
    P patch_ = P::init();
    std::uint64_t rev_ = 0;
    std::optional<std::size_t> preset_;
    std::string name_ = "Init Patch";
    PatchHistory history_;
    int depth_ = 0;
    DocState reference_{P::init(), std::nullopt, "Init Patch"};
    DocState edit_;  // the edit put aside while comparing
    bool comparing_ = false;
    double now_ = 0.0, last_edit_ = 0.0;
    std::optional<std::vector<Key>> lock_;  // the keys a running challenge leaves free
    std::uint64_t refusals_ = 0;
};

}  // namespace tessaphon::ui
