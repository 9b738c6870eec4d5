// The single edit path: clamp by the control table, store in the patch, tell the engine.
#include "ui/patch/patch_doc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "state/graph_sync.h"
#include "state/presets.h"
#include "state/sanitize.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace {

// Switching the synthesis mode, the bounce length or an arpeggiator setting keeps the preset name.
bool keeps_preset(std::string_view key) {
    // The prefix test takes in every key that starts with "arp", so a new key named that way keeps
    // the preset name too.
    return key == "mode" || key == "bounceBars" || key.starts_with("arp");
}

}  // namespace

// The queue must not be null: send() and cmds() dereference it unchecked.
PatchDoc::PatchDoc(std::shared_ptr<CmdQueue> cmds) : cmds_(std::move(cmds)) {}

void PatchDoc::begin(std::optional<Key> key, std::string what) {
    // Only the outermost begin opens a history step; nested ones just raise the depth. Each begin
    // therefore needs its end on every path, or later edits would never open a step.
    if (depth_++ == 0) {
        if (comparing_) {
            // Going on from the reference: the edit put aside stays one undo away.
            comparing_ = false;
            // This extra step runs from the edit put aside to the reference now shown. The
            // caller's edit follows as a second step, so the first undo returns to the reference
            // and the next one to the old edit.
            history_.begin(edit_, std::nullopt, "compare");
            history_.end(state());
        }
        history_.begin(state(), key, std::move(what));
    }
    // Uses the time of the last tick, so the pause that ends a gesture is measured in frame time.
    last_edit_ = now_;
}

void PatchDoc::lock_except(std::vector<Key> unlocked) {
    // Closes the running gesture, so an edit made under the lock cannot join one begun before it.
    history_.seal();
    lock_ = std::move(unlocked);
}

bool PatchDoc::locked(Key key) const {
    return lock_ && std::find(lock_->begin(), lock_->end(), key) == lock_->end();
}

bool PatchDoc::locked(std::string_view key) const {
    const auto k = find_key(key);
    // While a lock is active, a name that is no catalogue key counts as locked.
    return lock_ && (!k || locked(*k));
}

bool PatchDoc::refuse(std::optional<Key> key) {
    // No key stands for an action on the whole patch, which any active lock refuses.
    if (!lock_ || (key && !locked(*key))) return false;
    ++refusals_;
    return true;
}

bool PatchDoc::changes_locked(const P& other) const {
    if (!lock_) return false;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        // Only locked keys are compared; differences in the free keys do not stop an undo or redo.
        if (locked(k) && other.get(k) != patch_.get(k)) return true;
    }
    return false;
}

void PatchDoc::toggle_compare() {
    if (refuse(std::nullopt)) return;
    history_.seal();
    if (comparing_) {
        comparing_ = false;
        restore(edit_);
    } else {
        // Must be taken before restore(), which overwrites the patch, preset and name that state()
        // reads.
        edit_ = state();
        comparing_ = true;
        restore(reference_);
    }
}

void PatchDoc::end() {
    if (--depth_ == 0) history_.end(state());
}

void PatchDoc::tick(double now_s, bool button_down, bool button_pressed) {
    now_ = now_s;
    // With the last edit at 2.0 s and no button held, the first tick past 2.4 s closes the
    // gesture. A held button lets a drag pause for any time without being split.
    if (button_pressed || (!button_down && now_s - last_edit_ > 0.4)) history_.seal();
}

bool PatchDoc::undo() {
    // Looks at the step before moving it, so a refused undo leaves both history sides as they
    // were.
    if (const HistoryStep* step = history_.next_undo(); step && changes_locked(step->before.patch)) {
        ++refusals_;
        return false;
    }
    // History steps lead on from the edit, not from the reference on show, so the edit is brought
    // back first.
    if (comparing_) toggle_compare();
    history_.seal();
    const auto target = history_.undo();
    if (target) restore(*target);
    return target.has_value();
}

bool PatchDoc::redo() {
    if (const HistoryStep* step = history_.next_redo(); step && changes_locked(step->after.patch)) {
        ++refusals_;
        return false;
    }
    if (comparing_) toggle_compare();
    history_.seal();
    const auto target = history_.redo();
    if (target) restore(*target);
    return target.has_value();
}

// A few keys go as single edits, in catalogue order (algo, fb, then algoGraph, which each
// engine edit brings into agreement exactly as the target has it); more as one load.
void PatchDoc::restore(const DocState& target) {
    std::vector<Key> differ;
    bool whole = false;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        const auto want = target.patch.get(k);
        if (want == patch_.get(k)) continue;
        // A key the target lacks cannot be sent as a number or text edit, so it forces a full
        // load.
        if (!want) whole = true;
        differ.push_back(k);
    }
    // Replaced only after the differing keys are collected; the sends below read their values from
    // the new patch.
    patch_ = target.patch;
    preset_ = target.preset;
    name_ = target.name;
    changed();
    // Eight differing keys still go one by one; nine go as a load.
    if (whole || differ.size() > 8) {
        send(Cmd::load_patch(patch_));
        return;
    }
    for (const Key k : differ) {
        if (patch_.holds_num(k))
            send(Cmd::set_num(k, patch_.num(k)));
        else
            send(Cmd::set_str(k, patch_.str_(k)));
    }
}

bool PatchDoc::set_num(std::string_view key, double value) {
    // NaN would pass through std::clamp unchanged, so it has to be stopped here.
    if (!std::isfinite(value)) return false;
    if (const KnobSpec* knob = knob_spec_ext(key)) {
        value = std::clamp(value, knob->lo, knob->hi);
    } else if (const KnobSpec* choice = choice_spec(key)) {
        // A numeric choice snaps to its nearest option. A key in neither table keeps its value as
        // given.
        const auto nearest = nearest_num_option(*choice, value);
        if (!nearest) return false;
        value = *nearest;
    }
    const auto k = find_key(key);
    if (!k || refuse(*k)) return false;
    begin(*k, {});
    patch_.set_num(*k, value);
    // Runs before end(), so the history's after-state includes whatever the sync altered.
    sync_graph(patch_, *k);
    changed();
    send(Cmd::set_num(*k, value));
    if (!keeps_preset(key)) preset_.reset();
    end();
    return true;
}

bool PatchDoc::follow_num(Key key, double value) {
    if (!std::isfinite(value)) return false;
    if (const KnobSpec* knob = knob_spec_ext(key_name(key))) value = std::clamp(value, knob->lo, knob->hi);
    // A repeated value ends here, without a new revision or a command. This path bypasses begin()
    // and refuse(), so it also works under a lock and leaves the redo side alone.
    if (patch_.num(key) == value) return false;
    patch_.set_num(key, value);
    changed();
    send(Cmd::set_num(key, value));
    return true;
}

bool PatchDoc::set_str(std::string_view key, std::string_view value) {
    if (const KnobSpec* choice = choice_spec(key)) {
        // Text that is not among a selector's options is dropped, not replaced by a near match.
        if (!option_index(*choice, PVal(std::string(value)))) return false;
    }
    const auto k = find_key(key);
    if (!k || refuse(*k)) return false;
    begin(*k, {});
    patch_.set_str(*k, value);
    sync_graph(patch_, *k);
    changed();
    send(Cmd::set_str(*k, value));
    if (!keeps_preset(key)) preset_.reset();
    end();
    return true;
}

bool PatchDoc::set_val(std::string_view key, const PVal& value) {
    if (const double* x = std::get_if<double>(&value)) return set_num(key, *x);
    return set_str(key, std::get<std::string>(value));
}

void PatchDoc::set_raw(Key key, const PVal& value) {
    if (refuse(key)) return;
    // Without a key the step cannot be joined, so each call is undone separately.
    begin(std::nullopt, "lesson step");
    patch_.set(key, value);
    sync_graph(patch_, key);
    changed();
    if (const double* d = std::get_if<double>(&value))
        send(Cmd::set_num(key, *d));
    else
        send(Cmd::set_str(key, std::get<std::string>(value)));
    end();
}

void PatchDoc::commit_seq(const SeqPattern& steps) {
    if (refuse(Key::seqPat)) return;
    const std::string text = seq_serialize(steps);
    // Key and words are the same on each call, so successive step edits join until the gesture is
    // sealed.
    begin(Key::seqPat, "step edit");
    patch_.set_str(Key::seqPat, text);
    changed();
    send(Cmd::set_str(Key::seqPat, text));
    preset_.reset();
    end();
}

void PatchDoc::set_graph(const Graph& graph) {
    if (refuse(Key::algoGraph)) return;
    // The outer bracket turns the two nested edits into one undo step.
    begin(std::nullopt, "routing");
    set_str("algoGraph", graph_string(graph));
    set_num("fb", graph.loops.empty() ? 0.0 : static_cast<double>(graph.loops[0].depth));
    end();
}

bool PatchDoc::set_loop_depth(std::size_t loop, int depth) {
    if (refuse(Key::algoGraph)) return false;
    Graph graph = parse_graph(patch_.str_(Key::algoGraph));
    if (loop >= graph.loops.size()) return false;
    graph.loops[loop].depth = std::clamp(depth, 0, 100);
    // Keyed on the routing, so the frames of one drag join a single step.
    begin(Key::algoGraph, "loop " + std::to_string(loop + 1) + " depth");
    set_str("algoGraph", graph_string(graph));
    // FEEDBACK follows the first loop whichever one was edited: with depths 30 and 50, setting
    // loop index 1 to 120 stores 100 there and leaves fb at 30. The bounds check above guarantees
    // loops[0].
    set_num("fb", static_cast<double>(graph.loops[0].depth));
    end();
    return true;
}

void PatchDoc::load_preset(std::size_t index) {
    // The range test comes first, so a bad index is not counted as a refusal.
    if (index >= kPresetCount || refuse(std::nullopt)) return;
    begin(std::nullopt, "load " + std::string(PRESETS[index].name));
    apply_preset(patch_, PRESETS[index]);
    changed();
    send(Cmd::load_patch(patch_));
    preset_ = index;
    name_ = std::string(PRESETS[index].name);
    end();
    // Taken after the preset and name are set, so COMPARE returns to the complete loaded state.
    reference_ = state();
}

void PatchDoc::apply_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list,
                          std::string_view what) {
    if (refuse(std::nullopt)) return;
    begin(std::nullopt, what.empty() ? "load " + std::string(name) : std::string(what));
    // The list is cleaned before it touches the patch, so the stored copy and the one sent to the
    // engine both come from the sanitised values.
    const PatchParams clean = sanitize_patch(list);
    apply_preset(patch_, clean);
    changed();
    send(Cmd::load_patch(patch_));
    preset_.reset();
    name_ = std::string(name);
    end();
    reference_ = state();
}

bool PatchDoc::knob_parked(std::string_view key) const {
    if (locked(key)) return true;
    if (key == "lfoRate") return patch_.str_(Key::lfo1Sync) != "off";
    if (key == "lfo2Rate") return patch_.str_(Key::lfo2Sync) != "off";
    if (key == "dlyTime") return patch_.str_(Key::dlySync) != "off";
    return false;
}

}  // namespace tessaphon::ui
