// The frame context's own steps: a hand on a knob (learn and XY assignment), the status line
// and the lessons' spot list.
#include "ui/frame/frame.h"

#include "ui/panels/control_table.h"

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

void Frame::spot(std::string_view key, ImVec2 min, ImVec2 max) { spots.push_back({key, min, max}); }

const Spot* Frame::find_spot(std::string_view key) const {
    for (const Spot& s : spots)
        if (s.key == key) return &s;
    return nullptr;
}

void expire_readouts(Frame& app) {
    if (!app.status_sticky && !app.status.empty() && app.now > app.status_at + 2.6) app.status.clear();
    if (!app.tap_msg.empty() && app.now > app.tap_at + 1.6) app.tap_msg.clear();
}

}  // namespace tessaphon::ui
