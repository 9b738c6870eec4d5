// Row 5: the step sequencer's switch, its 16-step strip with editing, and its settings.
#include <random>

#include "state/seq_edit.h"
#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/kb_section/keyboard_geometry.h"
#include "ui/kb_section/row_flow.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// Shows the step pattern and edits it with the mouse. Each frame seq_row takes a local pattern
// from the patch, lets step_strip and step_cell change it in place, and commits it at the end if
// something changed. A note drag lasts over several frames, so its start is kept in the shared
// kb.drag together with the step that owns it.
std::mt19937_64& ui_rng() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng;
}

// The origin is in pixels and the offsets are in points, so only the offsets are scaled.
ImVec2 at(ImVec2 origin, float x, float y) { return ImVec2(origin.x + pt(x), origin.y + pt(y)); }

// One step: draws it and applies this frame's gestures to `step`; true when it changed.
bool step_cell(Frame& app, std::size_t index, SeqStep& step, ImVec2 origin, bool playing) {
    const Palette& pal = app.pal;
    KbState& kb = app.kb;
    // This geometry serves for the input areas; the bar is worked out again below, once the
    // gestures are applied.
    const StepShapes s = step_shapes(index, step.note);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float gate_fade = step.gate ? 1.f : 0.25f;
    bool changed = false;
    // Separates the steps' widgets, which all use the same "body" and "dot" names.
    ImGui::PushID(static_cast<int>(index));

    dl->AddRectFilled(at(origin, s.cell.x0, s.cell.y0), at(origin, s.cell.x1, s.cell.y1), live(pal.card), pt(8.f));
    dl->AddRect(at(origin, s.cell.x0, s.cell.y0), at(origin, s.cell.x1, s.cell.y1), live(pal.faint), pt(8.f), 0, pt(1.f));

    // Body: drag for the note, click for the gate, double-click for the root.
    ImGui::SetCursorScreenPos(at(origin, s.body.x0, s.body.y0));
    const ItemState body = interactive_item(ImGui::GetID("body"), pt(s.body.x1 - s.body.x0, s.body.y1 - s.body.y0));
    if (body.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // Converted to points, the unit of start_y, so a drag covers the same range of notes at any UI
    // scale.
    const float mouse_y_pt = ImGui::GetIO().MousePos.y / ui_scale();
    // The press stores where the pointer and the note began. Later frames compute the note from
    // this start, so rounding does not add up.
    if (ImGui::IsItemActivated()) kb.drag = StepDrag{static_cast<int>(index), mouse_y_pt, step.note};
    // The index check keeps a step from acting on a drag that another one began, since kb.drag is
    // shared.
    if (body.held && kb.drag && kb.drag->step == static_cast<int>(index)) {
        const std::int8_t note = step_drag_note(kb.drag->start_note, kb.drag->start_y, mouse_y_pt);
        // A pointer that moves without reaching another note reports no change, so no commit
        // follows from it.
        if (note != step.note) {
            step.note = note;
            changed = true;
        }
    }
    if (ImGui::IsItemDeactivated() && kb.drag && kb.drag->step == static_cast<int>(index)) kb.drag.reset();
    tooltip("Drag up or down to set this step, double-click for 0");
    // Uses the greatest distance since the press, so dragging out and back still counts as a drag.
    // Both sides are squared: with a threshold of 6, a move of 5 pixels gives 25 against 36 and
    // remains a click.
    const bool moved = ImGui::GetIO().MouseDragMaxDistanceSqr[0] >= ImGui::GetIO().MouseDragThreshold *
                                                                      ImGui::GetIO().MouseDragThreshold;
    if (body.clicked && !moved) {
        step.gate = !step.gate;
        changed = true;
    }
    // A step already at the root reports no change.
    if (body.double_clicked && step.note != 0) {
        step.note = 0;
        changed = true;
    }

    // Takes the note as edited above, so the bar follows the pointer within the same frame.
    const StepShapes now = step_shapes(index, step.note);
    dl->AddRectFilled(at(origin, now.body.x0, now.body.y0), at(origin, now.body.x1, now.body.y1),
                      live(fade(pal.faint, gate_fade)), pt(5.f));
    dl->AddLine(at(origin, now.body.x0 + 2.f, now.centre_y), at(origin, now.body.x1 - 2.f, now.centre_y),
                live(fade(pal.line, gate_fade)), pt(1.f));
    dl->AddRectFilled(at(origin, now.bar.x0, now.bar.y0), at(origin, now.bar.x1, now.bar.y1),
                      live(fade(pal.accents[0], gate_fade)), pt(2.f));

    // Dots: accent, slide, ratchet.
    static constexpr const char* kDotTips[3] = {"Accent: this step hits harder and barks the filter",
                                                "Slide: glide into the next step without retriggering",
                                                "Ratchet: two quick hits inside one step"};
    const bool set[3] = {step.accent, step.slide, step.ratchet == 2};
    const ImU32 colours[3] = {pal.accents[1], pal.accents[3], pal.accents[2]};
    for (int k = 0; k < 3; ++k) {
        const Box& area = now.dot_areas[static_cast<std::size_t>(k)];
        ImGui::SetCursorScreenPos(at(origin, area.x0, area.y0));
        // The dots need an ID of their own inside the step, because all three are named "dot".
        ImGui::PushID(k);
        const ItemState dot = interactive_item(ImGui::GetID("dot"), pt(area.x1 - area.x0, area.y1 - area.y0));
        ImGui::PopID();
        if (dot.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(kDotTips[k]);
        const ImVec2 centre((dot.min.x + dot.max.x) * 0.5f, (dot.min.y + dot.max.y) * 0.5f);
        dl->AddCircleFilled(centre, pt(2.5f), live(fade(set[k] ? colours[k] : pal.line, gate_fade)), 12);
        if (dot.clicked) {
            if (k == 0) step.accent = !step.accent;
            if (k == 1) step.slide = !step.slide;
            // Toggles between one hit and two; a value other than 2 becomes 2.
            if (k == 2) step.ratchet = step.ratchet == 2 ? 1 : 2;
            changed = true;
        }
    }

    // Drawn last and inset by a point, so the playing mark lies over the step and within its cell.
    if (playing) {
        dl->AddRect(at(origin, s.cell.x0 + 1.f, s.cell.y0 + 1.f), at(origin, s.cell.x1 - 1.f, s.cell.y1 - 1.f),
                    live(pal.accents[3]), pt(8.f), 0, pt(2.f));
    }
    ImGui::PopID();
    return changed;
}

// Draws the cells and leaves the cursor as if the strip were one item. The flag is only ever
// raised here, never cleared.
void step_strip(Frame& app, SeqPattern& steps, std::size_t cells, bool& changed) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The last cell has no gap after it: 16 cells take 16 * 33 - 6 = 522 points, and 8 take 258.
    const float width = static_cast<float>(cells) * (kStepWidth + kStepGap) - kStepGap;
    ImGui::PushID("steps");
    // Half opacity only dims the strip, and its steps can still be edited. The push and the pop
    // test the same flag, so it must not change inside the loop.
    if (!app.seq_on) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    for (std::size_t i = 0; i < cells; ++i) {
        const bool playing = app.seq_on && app.snap.step == i;
        // step_cell stands to the left of the || so that it runs for each cell. The other way
        // round, the first change would keep the remaining cells from being drawn.
        changed = step_cell(app, i, steps[i], origin, playing) || changed;
    }
    if (!app.seq_on) ImGui::PopStyleVar();
    ImGui::PopID();
    app.spot("#steps", origin, ImVec2(origin.x + pt(width), origin.y + pt(kStepHeight)));
    // The cells moved the cursor about, so it returns to the origin before the strip's full size
    // is claimed.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(pt(width, kStepHeight));
}

}  // namespace

void seq_row(Frame& app, float width) {
    RowFlow flow(width, pt(44.f), pt(8.f));
    flow.place(pill_size("SEQ"));
    if (pill_ex("SEQ", app.seq_on, std::nullopt, app.pal)) set_seq(app, !app.seq_on);
    app.spot("#seq", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Loop a 16 step pattern, 303 style");

    // A working copy: edits reach the document only through the commit at the end.
    SeqPattern steps = seq_pattern(app.doc.patch());
    // A length of 12 shows 8 cells. The steps that are not shown stay in the pattern and are
    // committed with the rest.
    const std::size_t cells = strip_cells(app.doc.patch().num(Key::seqLen));
    bool changed = false;
    flow.place(pt(static_cast<float>(cells) * (kStepWidth + kStepGap) - kStepGap, kStepHeight));
    step_strip(app, steps, cells, changed);

    const bool dimmed = !app.seq_on;
    flow.place(rail_seg_size("seqLen", "LEN"));
    rail_seg(app, "seqLen", "LEN", dimmed);
    flow.place(rail_seg_size("seqDiv", "DIV"));
    rail_seg(app, "seqDiv", "DIV", dimmed);
    if (const KnobSpec* gate = knob_spec_ext("seqGate")) {
        flow.place(rail_dial_size("seqGate", app.doc.patch().num(gate->id)));
        rail_dial(app, "seqGate", dimmed);
    }
    flow.place(pill_size("RAND"));
    if (pill_ex("RAND", false, std::nullopt, app.pal)) {
        // Replaces the entire pattern, including steps beyond the visible cells and an edit made
        // earlier in this frame.
        steps = seq_random_line(ui_rng());
        changed = true;
    }
    tooltip("Write a random acid line");
    flow.place(pill_size("CLEAR"));
    if (pill_ex("CLEAR", false, std::nullopt, app.pal)) {
        steps = seq_cleared_line();
        changed = true;
    }
    tooltip("Reset every step to the root note");
    flow.finish();
    // At most one commit per frame, and none while the pattern is unchanged.
    if (changed) app.doc.commit_seq(steps);
}

}  // namespace tessaphon::ui
