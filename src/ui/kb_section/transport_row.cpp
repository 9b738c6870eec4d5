// The transport block beside the keys (octave, hold, panic, demo riff, MIDI, recording, bounce, status)
// and the help text behind its "?".
#include <algorithm>
#include <array>
#include <string>

#include "midi_in/midi.h"
#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/kb_section/row_flow.h"
#include "ui/kb_section/setup_menu.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/greyed.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// Lays out the transport block as four lines of pills and readouts with a status line below, and
// draws the help button and help text. Each line gets its own RowFlow at a fixed offset, and the
// block finally claims a fixed size, so readouts that come and go do not move what surrounds it.
// Clicks act at once, through the key player, engine commands, the patch document or the desktop
// helper. Several steps use ImGui's last item, so the order of drawing, recording the rectangle
// and adding the tooltip matters.
constexpr std::string_view kHelpPlay =
    "Computer keys A W S E D F T G Y H U J K O L P ; play notes, Z and X shift the octave. Drag knobs up and down, "
    "hold Shift for fine control, double-click to reset. HOLD latches notes (and the arpeggio). MIDI needs one click "
    "to connect. MIC turns the keys into silent carriers for your voice: play a chord and talk, the notes pitch your "
    "speech. REC captures everything you hear to an audio file.";
constexpr std::string_view kHelpSeq =
    "SEQ loops a 16 step line, 303 style: the last key you press moves the whole line to that root. Drag a step up or "
    "down to set its note, click it to mute or unmute, and the color dots add Accent, Slide into the next step, and "
    "Ratchet, a double hit. LEN and DIV set the length and speed against the TEMPO clock, GATE sets how long each "
    "step holds.";

// "C3", "F#4": pitch class and octave floor(note / 12) - 1.
std::string note_name(int note) {
    static constexpr std::array<std::string_view, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                "F#", "G",  "G#", "A",  "A#", "B"};
    // C++ division truncates toward zero, so negative notes are shifted by 11 first to round down.
    // Note 60 gives 60 / 12 - 1 = 4, "C4"; note -1 gives -12 / 12 - 1 = -2, "B-2".
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    // The remainder of a negative note is negative, so 12 is added and the remainder taken again
    // to keep the index within 0 to 11: -1 becomes 11, "B".
    return std::string(kNames[static_cast<std::size_t>(((note % 12) + 12) % 12)]) + std::to_string(octave);
}

// Whether the MIDI pill is lit depends on the wording of the status text. Rewording those messages
// without "input" or a leading "MIDI on" would leave the pill dark.
bool midi_live(const std::string& status) {
    return status.find("input") != std::string::npos || status.starts_with("MIDI on");
}

constexpr float kLine = 28.f, kLineGap = 4.f, kStatusLine = 14.f;  // points

// One line of readout text cut to `width` with an ellipsis; the whole text shows on hover.
void clipped_stat(Frame& app, std::string_view text, float width, float size_pt = 9.f) {
    const TextStyle style = mono(size_pt);
    const ImVec2 full = mono_galley(style, text);
    if (full.x <= width) {
        text_item(style, app.pal.dim, text);
        return;
    }
    // The ellipsis is measured first so the loop can leave room for it: with a width of 100 and
    // dots of 15, the text is shortened until it takes 85 or less. When even the dots do not fit,
    // the text shrinks to nothing and the dots are still drawn.
    const float dots = mono_galley(style, "...").x;
    std::string_view cut = text;
    while (!cut.empty() && mono_galley(style, cut).x + dots > width) cut.remove_suffix(1);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cut_w = mono_galley(style, cut).x;
    draw_text(dl, at, app.pal.dim, style, cut);
    draw_text(dl, ImVec2(at.x + cut_w, at.y), app.pal.dim, style, "...");
    // Text put on the draw list is not an ImGui item. The dummy takes up its space and gives the
    // tooltip, and the caller's rectangle query, something to refer to.
    ImGui::Dummy(ImVec2(cut_w + dots, full.y));
    tooltip(text);
}

// A pill placed by the flow, with its rectangle recorded under `spot`.
bool flow_pill(Frame& app, RowFlow& flow, std::string_view label, bool active, std::string_view spot) {
    // The flow has to set the position before the pill is drawn, and the rectangle is read
    // straight after it. The pill is left as the last item, which callers rely on when they add a
    // tooltip.
    flow.place(pill_size(label));
    const bool clicked = pill_ex(label, active, std::nullopt, app.pal);
    app.spot(spot, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    return clicked;
}

void flow_stat(Frame& app, RowFlow& flow, std::string_view text, float size_pt = 9.f) {
    // Returns before placing, so an empty readout takes neither space nor a gap in the line.
    if (text.empty()) return;
    flow.place(stat_size(text, size_pt));
    stat(text, app.pal, size_pt);
}

void flow_vsep(Frame& app, RowFlow& flow) {
    flow.place(vsep_size());
    vsep(app.pal);
}

// The download chip and REVEAL pill of the last take or loop.
void file_actions(Frame& app, RowFlow& flow, const char* id, std::string_view spot, const std::optional<std::string>& path,
                  const std::string& label, std::string_view chip_tip, std::string_view reveal_tip) {
    if (!path) return;
    // The take and loop lines both draw a pill labelled REVEAL, so the caller's id keeps their
    // ImGui ids apart. The early return above comes before this push, which keeps push and pop
    // balanced.
    ImGui::PushID(id);
    flow.place(chip_size(label));
    if (save_chip(label, app.pal)) app.kb.desktop.save_copy(*path);
    app.spot(spot, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // Where the file is, on hover (the text is made only then).
    if (ImGui::IsItemHovered()) tooltip(std::string(chip_tip) + "\n" + *path);
    flow.place(pill_size("REVEAL"));
    if (pill_ex("REVEAL", false, std::nullopt, app.pal)) app.kb.desktop.reveal(*path);
    if (ImGui::IsItemHovered()) tooltip(std::string(reveal_tip) + "\n" + *path);
    ImGui::PopID();
}

}  // namespace

// Four lines of 28 points, four gaps of 4 and a status line of 14 make 142 points. It has to agree
// with the steps transport_block takes down the block.
float transport_block_height() { return 4.f * pt(kLine) + 4.f * pt(kLineGap) + pt(kStatusLine); }

void transport_block(Frame& app, float width) {
    KbState& kb = app.kb;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    float y = origin.y;
    // Each call starts a line and moves y on by 32 points, so it is called once per line and in
    // order. The lines start at 0, 32, 64 and 96 points, which leaves y at 128 for the status
    // line.
    auto line = [&] {
        ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
        y += pt(kLine) + pt(kLineGap);
        return RowFlow(width, pt(kLine), pt(8.f));
    };

    // Octave, held notes and the way out of a stuck note; the help button at the right end.
    {
        RowFlow flow = line();
        if (flow_pill(app, flow, "OCT -", false, "#oct-down")) kb.play.shift_octave(-1);
        // The label covers two octaves from the lowest key: a low note of 48 reads "C3 TO C5".
        const std::string span = note_name(kb.play.low_note()) + " TO " + note_name(kb.play.low_note() + 24);
        // Room for the widest span ("C#-1 TO C#1" never occurs: the span starts on a C), so OCT + stays put.
        const ImVec2 span_box(std::max(stat_size(span, 8.5f).x, stat_size("C-1 TO C1", 8.5f).x), stat_size(span, 8.5f).y);
        flow.place(span_box);
        stat(span, app.pal, 8.5f);
        if (flow_pill(app, flow, "OCT +", false, "#oct-up")) kb.play.shift_octave(1);
        flow_vsep(app, flow);
        if (flow_pill(app, flow, "HOLD", kb.hold_on, "#hold")) {
            kb.hold_on = !kb.hold_on;
            // Sends the new state, not a request to toggle, so the flag has to be flipped before
            // this line.
            app.send(Cmd::flag(CmdKind::Hold, kb.hold_on));
        }
        if (flow_pill(app, flow, "PANIC", false, "#panic")) {
            app.send(Cmd::simple(CmdKind::Panic));
            // Everything that would start notes again stops with them.
            if (kb.play.demo_on) kb.play.toggle_demo(click_time(app));
            if (app.seq_on) {
                app.seq_on = false;
                app.send(Cmd::flag(CmdKind::Seq, false));
            }
        }
        const float side = help_button_side();
        // The button is positioned from the block's right edge, outside the flow, and centered in
        // the line's height. Moving the cursor here does no harm, because the next line sets its
        // own position.
        ImGui::SetCursorScreenPos(ImVec2(origin.x + width - side, origin.y + (pt(kLine) - side) * 0.5f));
        help_button(app);
    }
    // The demo riff and MIDI, with the MIDI status in what is left of the line.
    {
        RowFlow flow = line();
        if (flow_pill(app, flow, "DEMO RIFF", kb.play.demo_on, "#demo")) kb.play.toggle_demo(click_time(app));
        flow_vsep(app, flow);
        // The pill is the first operand, so it is drawn even without a MIDI input object; a click
        // is then ignored.
        if (flow_pill(app, flow, "MIDI", midi_live(app.midi_status), "#midi") && app.midi) app.midi->rescan();
        tooltip("Connect MIDI hardware: velocity, pitch bend, mod wheel, sustain pedal");
        setup_pill(app, flow);
        // Relies on setup_pill leaving its pill as the last item. The right edge of that pill plus
        // an 8 point gap is where the status text may begin.
        const float used = ImGui::GetItemRectMax().x + pt(8.f) - origin.x;
        if (!app.midi_status.empty()) {
            // On a narrow block the remaining width can be negative. The flow is given 0 instead,
            // while clipped_stat takes the negative value and shows just the dots.
            flow.place(ImVec2(std::max(width - used, 0.f), stat_size(app.midi_status).y));
            clipped_stat(app, app.midi_status, width - used);
            app.spot("#midi-status", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        }
    }
    // Recording: REC, its readout and the last take.
    {
        RowFlow flow = line();
        flow.place(pill_size("REC"));
        if (blink_pill("REC", app.rec_on, app.now, app.pal)) {
            app.rec_on = !app.rec_on;
            app.send(Cmd::flag(CmdKind::Record, app.rec_on));
            // Starting a take resets the readout and drops the previous take, which hides its chip
            // and REVEAL pill. Stopping leaves all three fields alone.
            if (app.rec_on) {
                app.rec_time = "0:00";
                app.take_path.reset();
                app.take_label.clear();
            }
        }
        app.spot("#rec", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        tooltip("Record everything you hear to an audio file");
        flow_stat(app, flow, app.rec_time);
        // The hover test applies to whatever was drawn last, normally the time readout, so it has
        // to stay between flow_stat and file_actions.
        if (app.take_path && app.take_fallback && ImGui::IsItemHovered())
            tooltip("The music folder could not be written, so the take went to " + *app.take_path);
        file_actions(app, flow, "take", "#take-save", app.take_path, app.take_label,
                     "Download the last take (also sent to your Downloads folder)", "Show the last take in the file manager");
    }
    // Bounce: BOUNCE, its length, its readout and the last loop.
    {
        RowFlow flow = line();
        // Taken from app.snap, not from a flag flipped on click as HOLD and REC do, so a click
        // alone does not change the pill. The same value decides whether a click starts or cancels
        // a bounce.
        const bool bouncing = app.snap.bounce_left > 0.f;
        flow.place(pill_size("BOUNCE"));
        if (blink_pill("BOUNCE", bouncing, app.now, app.pal)) {
            if (bouncing) {
                app.send(Cmd::simple(CmdKind::CancelBounce));
            } else {
                app.loop_path.reset();
                app.loop_label.clear();
                // The floor of 1 comes before the cast because converting a negative double to an
                // unsigned integer is undefined. A value of 0 becomes 1 bar, and 2.9 is cut to 2.
                const double bars = std::max(1.0, app.doc.patch().num(Key::bounceBars));
                app.send(Cmd::bounce(static_cast<std::uint32_t>(bars)));
            }
        }
        app.spot("#bounce", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        tooltip("Render a tempo-perfect loop of the pattern to a WAV file");
        // Without a spec for this key the length selector is left out; the BOUNCE pill still works
        // from the patch value.
        if (const KnobSpec* bars = choice_spec("bounceBars")) {
            const ImVec2 label = rlabel_size("BARS");
            flow.place(label);
            rlabel("BARS", app.pal);
            flow.place(seg_size(bars->option_labels));
            const auto current = app.doc.patch().get(bars->id);
            const bool locked = app.doc.locked(bars->key);
            std::optional<std::size_t> chosen;
            {
                // Dims only what is drawn inside these braces, which is why `chosen` is declared
                // outside them.
                const Greyed greyed(locked, kLockedAlpha);
                chosen = seg("bounceBars", bars->option_labels, current ? option_index(*bars, *current) : std::nullopt, locked,
                             app.pal);
            }
            app.spot(bars->key, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            // The index comes from option_labels and is applied to options, so the two lists must
            // keep the same order.
            if (chosen && !locked) app.doc.set_val(bars->key, bars->options[*chosen]);
        }
        flow_stat(app, flow, app.bounce_msg);
        if (app.loop_path && app.loop_fallback && ImGui::IsItemHovered())
            tooltip("The music folder could not be written, so the loop went to " + *app.loop_path);
        file_actions(app, flow, "loop", "#loop-save", app.loop_path, app.loop_label, "Download the last loop",
                     "Show the last loop in the file manager");
    }
    // The status line (MIDI learn, XY assignment, undo and redo), always in view beside the keys.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, y));
    if (!app.status.empty()) {
        clipped_stat(app, app.status, width, 8.5f);
        app.spot("#status", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    // The lines were placed at absolute positions, so the cursor returns to the origin and one
    // dummy claims the whole block. The layout then continues from the same height whichever
    // readouts were shown.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, transport_block_height()));
}

// Takes the larger side of the "?" plus 10 points so the glyph fits inside the circle.
// transport_block uses the same value to align the button to the right edge.
float help_button_side() {
    const ImVec2 ts = mono_galley(mono(8.5f), "?");
    return std::max(ts.x, ts.y) + pt(10.f);
}

void help_button(Frame& app) {
    KbState& kb = app.kb;
    const TextStyle style = mono(8.5f);
    const ImVec2 ts = mono_galley(style, "?");
    const float side = help_button_side();
    const ItemState item = interactive_item(ImGui::GetID("help"), ImVec2(side, side));
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 centre((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
    // While help is open the circle takes the text color and the "?" the background color, so the
    // glyph stays readable.
    dl->AddCircleFilled(centre, side * 0.5f, live(kb.help_open ? app.pal.text : app.pal.card), 24);
    dl->AddCircle(centre, side * 0.5f, live(item.hovered ? app.pal.dim : app.pal.line), 24, pt(1.f));
    draw_text(dl, ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), kb.help_open ? app.pal.bg : app.pal.text,
              style, "?");
    tooltip("Show all the help text");
    app.spot("#help", item.min, item.max);
    // Toggled after drawing, so the button's new look shows from the next frame.
    if (item.clicked) kb.help_open = !kb.help_open;
}

// Does not look at help_open; the caller decides when the text is drawn.
void help_text(Frame& app, float width) {
    wrapped_item(sans(11.f), app.pal.text, kHelpPlay, width);
    ImGui::Dummy(ImVec2(0.f, pt(4.f)));
    wrapped_item(sans(11.f), app.pal.text, kHelpSeq, width);
}

}  // namespace tessaphon::ui
