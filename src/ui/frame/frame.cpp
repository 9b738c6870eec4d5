// The frame context's own steps: a hand on a knob (learn and XY assignment), the status line
// and the lessons' spot list.
#include "ui/frame/frame.h"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "ui/panels/control_table.h"
#include "ui/patch/compare_text.h"

namespace tessaphon::ui {

void Frame::set_param_num(std::string_view key, double value, bool from_knob) {
    if (!doc.set_num(key, value)) return;
    const KnobSpec* knob = knob_spec_ext(key);
    if (!from_knob || knob == nullptr) return;
    if (axis_pending) {
        const char axis = *axis_pending;
        (axis == 'x' ? xy.x : xy.y) = std::string(key);
        axis_pending.reset();
        set_status(std::string(1, axis == 'x' ? 'X' : 'Y') + " now drives " + std::string(knob->label), false);
    } else if (learn == 1) {
        learn_key = std::string(key);
        learn = 2;
        set_status("now move a MIDI control", true);
    }
}

void Frame::set_status(std::string text, bool sticky) {
    status = std::move(text);
    status_at = now;
    status_sticky = sticky;
}

void Frame::spot(std::string_view key, ImVec2 min, ImVec2 max) {
    // Only what can be seen and clicked: a control scrolled out of its window is left out, one
    // partly out is recorded by its visible part. Lessons still need the whole control and its
    // window to scroll it into view, so a control out of sight goes to the offscreen list.
    const ImGuiWindow* w = ImGui::GetCurrentContext() != nullptr ? ImGui::GetCurrentWindowRead() : nullptr;
    const Spot whole{key, min, max, w ? w->ID : 0, min, max};
    if (w != nullptr) {
        const ImRect clip = w->ClipRect;
        min = ImVec2(std::max(min.x, clip.Min.x), std::max(min.y, clip.Min.y));
        max = ImVec2(std::min(max.x, clip.Max.x), std::min(max.y, clip.Max.y));
        if (max.x <= min.x || max.y <= min.y) {
            offscreen.push_back(whole);
            return;
        }
    }
    spots.push_back({key, min, max, whole.window, whole.whole_min, whole.whole_max});
}

const Spot* Frame::find_drawn(std::string_view key) const {
    if (const Spot* s = find_spot(key)) return s;
    for (const Spot& s : offscreen)
        if (s.key == key) return &s;
    return nullptr;
}

const Spot* Frame::find_spot(std::string_view key) const {
    for (const Spot& s : spots)
        if (s.key == key) return &s;
    return nullptr;
}

void expire_readouts(Frame& app) {
    if (!app.status_sticky && !app.status.empty() && app.now > app.status_at + 2.6) app.status.clear();
    if (!app.tap_msg.empty() && app.now > app.tap_at + 1.6) app.tap_msg.clear();
}

void undo_step(Frame& app) {
    const HistoryStep* step = app.doc.history().next_undo();
    if (step == nullptr) return;
    std::string text = "Undone: " + step_text(*step);
    if (app.doc.undo()) app.set_status(std::move(text), false);
}

void redo_step(Frame& app) {
    const HistoryStep* step = app.doc.history().next_redo();
    if (step == nullptr) return;
    std::string text = "Redone: " + step_text(*step);
    if (app.doc.redo()) app.set_status(std::move(text), false);
}

void toggle_compare(Frame& app) {
    app.doc.toggle_compare();
    if (app.doc.comparing()) {
        const std::string diff = compare_text(app.doc.patch(), app.doc.reference());
        const std::size_t eol = diff.find('\n');
        app.set_status("COMPARE: as loaded or saved" +
                           (diff.empty() ? std::string(", no difference") : "; your edit: " + diff.substr(0, eol)),
                       true);
    } else {
        app.set_status("Back to your edit", false);
    }
}

void handle_history_keys(Frame& app, bool typing_text) {
    if (typing_text) return;
    for (const KeyEvent& e : app.key_events) {
        if (e.action == GLFW_RELEASE) continue;
        const bool ctrl = (e.mods & GLFW_MOD_CONTROL) != 0, shift = (e.mods & GLFW_MOD_SHIFT) != 0;
        if (ctrl && e.key == GLFW_KEY_Z)
            shift ? redo_step(app) : undo_step(app);
        else if (ctrl && e.key == GLFW_KEY_Y)
            redo_step(app);
        else if (e.key == GLFW_KEY_F2 && e.action == GLFW_PRESS && e.mods == 0)
            toggle_compare(app);
    }
}

}  // namespace tessaphon::ui
