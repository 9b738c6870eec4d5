// The single edit path: clamp by the control table, store in the patch, tell the engine.
#include "ui/patch/patch_doc.h"

#include <algorithm>
#include <cmath>

#include "state/graph_sync.h"
#include "state/presets.h"
#include "state/sanitize.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace {

// Switching the synthesis mode, the bounce length or an arpeggiator setting keeps the preset name.
bool keeps_preset(std::string_view key) {
    return key == "mode" || key == "bounceBars" || key.starts_with("arp");
}

}  // namespace

PatchDoc::PatchDoc(std::shared_ptr<CmdQueue> cmds) : cmds_(std::move(cmds)) {}

bool PatchDoc::set_num(std::string_view key, double value) {
    if (!std::isfinite(value)) return false;
    if (const KnobSpec* knob = knob_spec_ext(key)) {
        value = std::clamp(value, knob->lo, knob->hi);
    } else if (const KnobSpec* choice = choice_spec(key)) {
        const auto nearest = nearest_num_option(*choice, value);
        if (!nearest) return false;
        value = *nearest;
    }
    const auto k = find_key(key);
    if (!k) return false;
    patch_.set_num(*k, value);
    sync_graph(patch_, *k);
    changed();
    send(Cmd::set_num(*k, value));
    if (!keeps_preset(key)) preset_.reset();
    return true;
}

bool PatchDoc::set_str(std::string_view key, std::string_view value) {
    if (const KnobSpec* choice = choice_spec(key)) {
        if (!option_index(*choice, PVal(std::string(value)))) return false;
    }
    const auto k = find_key(key);
    if (!k) return false;
    patch_.set_str(*k, value);
    sync_graph(patch_, *k);
    changed();
    send(Cmd::set_str(*k, value));
    if (!keeps_preset(key)) preset_.reset();
    return true;
}

bool PatchDoc::set_val(std::string_view key, const PVal& value) {
    if (const double* x = std::get_if<double>(&value)) return set_num(key, *x);
    return set_str(key, std::get<std::string>(value));
}

void PatchDoc::set_raw(Key key, const PVal& value) {
    patch_.set(key, value);
    sync_graph(patch_, key);
    changed();
    if (const double* d = std::get_if<double>(&value))
        send(Cmd::set_num(key, *d));
    else
        send(Cmd::set_str(key, std::get<std::string>(value)));
}

void PatchDoc::commit_seq(const SeqPattern& steps) {
    const std::string text = seq_serialize(steps);
    patch_.set_str(Key::seqPat, text);
    changed();
    send(Cmd::set_str(Key::seqPat, text));
    preset_.reset();
}

void PatchDoc::set_graph(const Graph& graph) {
    set_str("algoGraph", graph_string(graph));
    set_num("fb", graph.loops.empty() ? 0.0 : static_cast<double>(graph.loops[0].depth));
}

void PatchDoc::load_preset(std::size_t index) {
    if (index >= kPresetCount) return;
    apply_preset(patch_, PRESETS[index]);
    changed();
    send(Cmd::load_patch(patch_));
    preset_ = index;
    name_ = std::string(PRESETS[index].name);
}

void PatchDoc::apply_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list) {
    const PatchParams clean = sanitize_patch(list);
    apply_preset(patch_, clean);
    changed();
    send(Cmd::load_patch(patch_));
    preset_.reset();
    name_ = std::string(name);
}

bool PatchDoc::knob_parked(std::string_view key) const {
    if (key == "lfoRate") return patch_.str_(Key::lfo1Sync) != "off";
    if (key == "lfo2Rate") return patch_.str_(Key::lfo2Sync) != "off";
    if (key == "dlyTime") return patch_.str_(Key::dlySync) != "off";
    return false;
}

}  // namespace tessaphon::ui
