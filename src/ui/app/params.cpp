// The single edit path: clamp by the control table, store in the patch, tell the engine.
#include <cmath>

#include "state/presets.h"
#include "state/sanitize.h"
#include "ui/app/app.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace {

// Switching the synthesis mode, the bounce length or an arpeggiator setting keeps the preset name.
bool keeps_preset(std::string_view key) {
    return key == "mode" || key == "bounceBars" || key.starts_with("arp");
}

}  // namespace

void App::send(Cmd cmd) { cmds->send(cmd); }

// A knob's value is clamped to its range, a numeric choice snaps to an option, and a key in
// neither table goes on unchanged if find_key knows it. NaN and infinity are turned away first,
// because std::clamp would let NaN through into the patch.
void App::set_param_num(std::string_view key, double value, bool from_knob) {
    if (!std::isfinite(value)) return;
    const KnobSpec* knob = knob_spec_ext(key);
    if (knob != nullptr) {
        value = std::clamp(value, knob->lo, knob->hi);
    } else if (const KnobSpec* choice = choice_spec(key)) {
        // No nearest option means the edit is dropped before the patch, its revision or the engine
        // is touched.
        const auto nearest = nearest_num_option(*choice, value);
        if (!nearest) return;
        value = *nearest;
    }
    const auto k = find_key(key);
    if (!k) return;
    // Patch, revision and engine command move together and carry the same corrected value, so the
    // engine never plays a number the patch does not hold.
    patch.set_num(*k, value);
    ++patch_rev;
    send(Cmd::set_num(*k, value));

    // Only a knob moved by hand answers a waiting assignment, so values set through set_param_val
    // cannot claim it. A pending XY axis is served before MIDI learn, and one move settles just
    // one of them.
    if (from_knob && knob != nullptr) {
        if (axis_pending) {
            const char axis = *axis_pending;
            (axis == 'x' ? xy.x : xy.y) = std::string(key);
            axis_pending.reset();
            set_status(std::string(1, axis == 'x' ? 'X' : 'Y') + " now drives " + std::string(knob->label), false);
        } else if (learn == 1) {
            // Learning goes from step 1 to step 2 here, with the key stored first so that step 2
            // has its target.
            learn_key = std::string(key);
            learn = 2;
            set_status("now move a MIDI control", true);
        }
    }
    if (!keeps_preset(key)) preset.reset();
}

void App::set_param_str(std::string_view key, std::string_view value) {
    if (const KnobSpec* choice = choice_spec(key)) {
        // Text must match one of the choice's options; unlike numbers, it is refused rather than
        // moved to the nearest.
        if (!option_index(*choice, PVal(std::string(value)))) return;
    }
    const auto k = find_key(key);
    if (!k) return;
    patch.set_str(*k, value);
    ++patch_rev;
    send(Cmd::set_str(*k, value));
    if (!keeps_preset(key)) preset.reset();
}

void App::set_param_val(std::string_view key, const PVal& value) {
    if (const double* x = std::get_if<double>(&value))
        set_param_num(key, *x, false);
    else
        set_param_str(key, std::get<std::string>(value));
}

// A rate or time knob counts as parked while its sync setting is anything but "off"; other keys
// never are.
bool App::knob_parked(std::string_view key) const {
    if (key == "lfoRate") return patch.str_(Key::lfo1Sync) != "off";
    if (key == "lfo2Rate") return patch.str_(Key::lfo2Sync) != "off";
    if (key == "dlyTime") return patch.str_(Key::dlySync) != "off";
    return false;
}

void App::commit_seq(const SeqPattern& steps) {
    const std::string text = seq_serialize(steps);
    patch.set_str(Key::seqPat, text);
    ++patch_rev;
    send(Cmd::set_str(Key::seqPat, text));
    preset.reset();
}

void App::load_preset(std::size_t index) {
    if (index >= kPresetCount) return;
    // The patch is updated before the command is built, since load_patch sends the patch as a
    // whole.
    apply_preset(patch, PRESETS[index]);
    ++patch_rev;
    send(Cmd::load_patch(patch));
    preset = index;
    patch_name = std::string(PRESETS[index].name);
}

void App::apply_patch_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list) {
    // The list comes from outside the preset table, so it is sanitized before it reaches the
    // patch.
    const PatchParams clean = sanitize_patch(list);
    apply_preset(patch, clean);
    ++patch_rev;
    send(Cmd::load_patch(patch));
    preset.reset();
    patch_name = std::string(name);
}

void App::set_status(std::string text, bool sticky) {
    status = std::move(text);
    // Stamped with the app's own clock value; app_next_deadline adds 2.6 s to it for a message
    // that is not sticky.
    status_at = now;
    status_sticky = sticky;
}

void App::spot(std::string_view key, ImVec2 min, ImVec2 max) { spots.push_back({key, min, max}); }

// The first spot with this key wins. The pointer leads into spots itself, so use it before the
// table changes.
const Spot* App::find_spot(std::string_view key) const {
    for (const Spot& s : spots)
        if (s.key == key) return &s;
    return nullptr;
}

}  // namespace tessaphon::ui
