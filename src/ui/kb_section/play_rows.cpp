// Row 3 (arpeggiator and tap tempo) and row 4 (XY ribbon, MIDI learn, microphone).
#include <algorithm>
#include <string>

#include "audio_io/audio.h"
#include "clock/tap_tempo.h"
#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/kb_section/row_flow.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// The widest an axis button gets: "X: " and the longest knob label, or LISTEN...
float axis_button_room() {
    // Measured on the first call and then kept, so the loop over the knob labels does not run each
    // frame.
    static const float room = [] {
        float w = pill_size("LISTEN..").x;
        for (const KnobSpec& k : knob_specs()) w = std::max(w, pill_size("X: " + std::string(k.label)).x);
        return w;
    }();
    return room;
}

}  // namespace

// Records the press, then asks for a tempo. Until tap_bpm returns one, arpBpm keeps its value and
// the readout shows a waiting text; tap_at is updated in both cases.
void tap(Frame& app) {
    // The tap counts when the button went down (its own stamp), however late the frame came.
    record_tap(app.taps, click_time(app) * 1000.0);
    if (const auto bpm = tap_bpm(app.taps)) {
        app.set_param_num("arpBpm", *bpm, false);
        app.tap_msg = std::to_string(*bpm) + " BPM";
    } else {
        app.tap_msg = "tap...";
    }
    app.tap_at = app.now;
}

// A press stamp counts only between 0 and app.now. With now at 12.50, a stamp of 12.46 is used,
// while -1 or 13 falls back to 12.50.
double click_time(const Frame& app) {
    const double t = press_time();
    return t >= 0.0 && t <= app.now ? t : app.now;
}

namespace {

// The flow must be moved before the widget is drawn, because place sets the cursor that the widget
// starts from.
void flow_rail_seg(Frame& app, RowFlow& flow, std::string_view key, std::string_view caption, bool dimmed) {
    flow.place(rail_seg_size(key, caption));
    rail_seg(app, key, caption, dimmed);
}

void flow_rail_dial(Frame& app, RowFlow& flow, std::string_view key, bool dimmed) {
    const KnobSpec* spec = knob_spec_ext(key);
    // An unknown key returns before place, so it takes up neither room nor a gap in the row.
    if (spec == nullptr) return;
    // The value is passed along because its printed text can decide the width of the dial.
    flow.place(rail_dial_size(key, app.doc.patch().num(spec->id)));
    rail_dial(app, key, dimmed);
}

std::string_view axis_label(const std::optional<std::string>& key) {
    const KnobSpec* spec = key ? knob_spec_ext(*key) : nullptr;
    return spec != nullptr ? spec->label : std::string_view();
}

// An axis with no knob sits at 0.5, the middle of its range. A bound one is read back from the
// patch, so the pad follows changes made elsewhere.
double axis_position(const Frame& app, const std::optional<std::string>& key) {
    const KnobSpec* spec = key ? knob_spec_ext(*key) : nullptr;
    return spec != nullptr ? knob_norm(*spec, app.doc.patch().num(spec->id)) : 0.5;
}

void drive_axis(Frame& app, const std::optional<std::string>& key, double position) {
    const KnobSpec* spec = key ? knob_spec_ext(*key) : nullptr;
    // An unbound axis or a parked knob is skipped, which lets the pad drive the other axis alone.
    if (spec == nullptr || app.doc.knob_parked(spec->key)) return;
    app.set_param_num(spec->key, knob_value(*spec, position), false);
}

void learn_pill(Frame& app, RowFlow& flow) {
    flow.place(pill_size("LEARN CC"));
    const bool clicked = pill_ex("LEARN CC", app.learn != 0, std::nullopt, app.pal);
    // These ImGui queries refer to the last item, so they must stay directly behind the pill.
    const bool double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    app.spot("#learn", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Map MIDI hardware: click, move a knob, then move a control on your MIDI gear. Double-click clears the map");
    // Tested before the single click, so the press that completes a double click clears the map
    // and does not also toggle learning.
    if (double_clicked) {
        app.cc_map.clear();
        app.learn = 0;
        app.learn_key.reset();
        app.set_status("MIDI CC map cleared", false);
    } else if (single_click(clicked)) {
        if (app.learn != 0) {
            app.learn = 0;
            app.learn_key.reset();
            app.set_status("", false);
        } else {
            // A pending axis assignment is dropped here, so it does not wait alongside the new
            // learn request.
            app.axis_pending.reset();
            app.learn = 1;
            app.learn_key.reset();
            app.set_status("move a knob", true);
        }
    }
}

void mic_pill(Frame& app, RowFlow& flow) {
    KbState& kb = app.kb;
    flow.place(pill_size("MIC"));
    const bool clicked = pill_ex("MIC", kb.mic_on, std::nullopt, app.pal);
    app.spot("#mic", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Ring modulate your microphone with the synth");
    if (!clicked) return;
    // Switching off needs no device check: the flag, the message and the engine's ring modulation
    // go together.
    if (kb.mic_on) {
        kb.mic_on = false;
        kb.mic_msg.clear();  // the message is about the live microphone and goes with it
        app.send(Cmd::flag(CmdKind::MicRing, false));
    } else if (app.audio && audio_io::ensure_mic(*app.audio)) {
        // The flag is set only after ensure_mic succeeds. Without audio or a microphone it stays
        // false, so the next click tries again.
        kb.mic_on = true;
        app.send(Cmd::flag(CmdKind::MicRing, true));
        kb.mic_msg = "live: the keys are silent carriers, play and talk";
    } else {
        kb.mic_msg = "No microphone found on this device";
    }
}

}  // namespace

void arp_row(Frame& app, float width) {
    RowFlow flow(width, pt(34.f), pt(8.f));
    flow.place(pill_size("ARP"));
    if (pill_ex("ARP", app.arp_on, std::nullopt, app.pal)) set_arp(app, !app.arp_on);
    app.spot("#arp", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Cycle held notes as a pattern");
    // Read after the ARP pill, so a change that set_arp makes to arp_on already shows in the
    // controls that follow.
    const bool dimmed = !app.arp_on;
    flow_rail_seg(app, flow, "arpMode", "MODE", dimmed);
    flow_rail_seg(app, flow, "arpOct", "OCT", dimmed);
    flow_rail_seg(app, flow, "arpDiv", "DIV", dimmed);
    flow_rail_dial(app, flow, "arpGate", dimmed);
    flow_rail_dial(app, flow, "arpSwing", dimmed);
    flow.place(pill_size("TAP"));
    if (pill_ex("TAP", false, std::nullopt, app.pal)) tap(app);
    app.spot("#tap", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Tap a steady beat to set the tempo");
    // Never dimmed, because TAP writes this tempo whether or not the arpeggiator is on.
    flow_rail_dial(app, flow, "arpBpm", false);
    // The tap readout comes last: it appears and goes without moving a control.
    if (!app.tap_msg.empty()) {
        flow.place(stat_size(app.tap_msg, 9.f));
        stat(app.tap_msg, app.pal, 9.f);
    }
    flow.finish();
}

void perform_row(Frame& app, float width) {
    KbState& kb = app.kb;
    RowFlow flow(width, pt(38.f), pt(8.f));
    flow.place(rlabel_size("PERFORM"));
    rlabel("PERFORM", app.pal);
    // The pad comes before anything whose text changes, so binding an axis never moves it.
    flow.place(pt(210.f, 38.f));
    // The pad gets positions derived from the patch and returns a new pair only when there is one
    // to apply; drive_axis then turns each position back into a knob value.
    const auto xy = xy_ribbon(axis_label(app.xy.x), axis_label(app.xy.y), axis_position(app, app.xy.x),
                              axis_position(app, app.xy.y), app.pal);
    // Reads the rectangle of the last item, so nothing may be submitted between the pad and this
    // call.
    app.spot("#xy", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (xy) {
        drive_axis(app, app.xy.x, xy->x);
        drive_axis(app, app.xy.y, xy->y);
    }
    // Each axis button keeps the room of its longest label, so LEARN CC and MIC stay put too.
    for (const char axis : {'x', 'y'}) {
        // The fixed width is what the flow advances by, whatever label the button shows at the
        // moment.
        flow.place(ImVec2(axis_button_room(), pill_size("X").y));
        axis_button(app, axis);
    }
    learn_pill(app, flow);
    flow_rail_dial(app, flow, "micLevel", false);
    mic_pill(app, flow);
    flow.place(rlabel_size("MICROPHONE"));
    rlabel("MICROPHONE", app.pal);
    // The message has varying length, so it is placed last, where it cannot shift the controls.
    if (!kb.mic_msg.empty()) {
        flow.place(stat_size(kb.mic_msg, 8.5f));
        stat(kb.mic_msg, app.pal, 8.5f);
    }
    flow.finish();
}

}  // namespace tessaphon::ui
