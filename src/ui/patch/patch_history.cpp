// Undo and redo steps of the patch document.
#include "ui/patch/patch_history.h"

#include "state/fmt.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace {

bool same(const DocState& a, const DocState& b) {
    // Preset and name count too, so a load that alters only the name remains a step.
    return a.patch == b.patch && a.preset == b.preset && a.name == b.name;
}

// A control's value as its knob or selector shows it.
std::string value_text(const KnobSpec& spec, const P& patch) {
    const auto v = patch.get(spec.id);
    if (!v) return "-";
    if (spec.is_choice()) {
        if (const auto i = option_index(spec, *v); i && *i < spec.option_labels.size())
            return std::string(spec.option_labels[*i]);
    }
    if (const double* x = std::get_if<double>(&*v)) return Fmt::format(spec.fmt_kind(), *x);
    return std::get<std::string>(*v);
}

}  // namespace

std::string step_text(const HistoryStep& step) {
    // Only a keyed step without words gets the "label before -> after" form.
    if (!step.what.empty() || !step.key) return step.what;
    const KnobSpec* spec = knob_spec(key_name(*step.key));
    if (spec == nullptr) return std::string(key_name(*step.key));
    return std::string(spec->label) + " " + value_text(*spec, step.before.patch) + " -> " +
           value_text(*spec, step.after.patch);
}

void PatchHistory::begin(const DocState& now, std::optional<Key> key, std::string what) {
    // Cleared even when the edit joins an open step, because the undone steps no longer follow
    // from the new state.
    redo_.clear();
    if (!undo_.empty()) {
        const HistoryStep& last = undo_.back();
        // Joining keeps the step's original before-state: a drag from 800 through 900 to 1000 is
        // undone straight to 800.
        if (last.open && key && last.key == key && last.what == what) return;
    }
    seal();
    // A step without a key is born closed, so nothing can join it.
    undo_.push_back({now, now, key, std::move(what), key.has_value()});
    while (undo_.size() > kHistorySteps) undo_.pop_front();
}

void PatchHistory::end(const DocState& now) {
    if (undo_.empty()) return;
    HistoryStep& step = undo_.back();
    step.after = now;
    // A gesture that ends where it began leaves no step: 800 to 900 and back to 800 removes it.
    if (same(step.before, step.after)) undo_.pop_back();
}

void PatchHistory::seal() {
    if (!undo_.empty()) undo_.back().open = false;
}

std::optional<DocState> PatchHistory::undo() {
    if (undo_.empty()) return std::nullopt;
    HistoryStep step = std::move(undo_.back());
    undo_.pop_back();
    // Closed here so that, once redone, the step cannot absorb a new edit of the same control.
    step.open = false;
    // Copied out before the step is moved to the redo side.
    DocState back = step.before;
    redo_.push_back(std::move(step));
    return back;
}

std::optional<DocState> PatchHistory::redo() {
    if (redo_.empty()) return std::nullopt;
    HistoryStep step = std::move(redo_.back());
    redo_.pop_back();
    DocState forward = step.after;
    // The step returns still closed, with both states intact, so it can be undone again.
    undo_.push_back(std::move(step));
    return forward;
}

}  // namespace tessaphon::ui
