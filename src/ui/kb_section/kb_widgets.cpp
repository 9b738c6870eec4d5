// Small widgets of the keyboard section.
#include "ui/kb_section/kb_widgets.h"

#include <cmath>
#include <string>

#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/greyed.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

// Draws the keyboard section's small controls and applies what the user does with them to the
// frame. The two rails look up a key's spec, draw from the patch's current value, record the
// rectangle for the lessons and then write any change back. An axis button only arms
// app.axis_pending; the binding is made later, in Frame::set_param_num(), when a knob edit such as
// one from rail_dial() arrives. Sizes are given in points and scaled by pt(), while cursor
// positions and rectangles are already in pixels.
float blink_alpha(double now_s) noexcept {
    constexpr double kPeriod = 1.2;
    const double t = std::fmod(std::max(now_s, 0.0), kPeriod);
    constexpr double kTwoPi = 6.283185307179586;
    // The raised cosine has no jump where the cycle wraps: 1.0 at 0 s, 0.725 at 0.3 s, 0.45 at 0.6
    // s and back to 1.0 at 1.2 s.
    return static_cast<float>(1.0 - 0.55 * (0.5 - 0.5 * std::cos(kTwoPi * t / kPeriod)));
}

bool blink_pill(std::string_view label, bool on, double now_s, const Palette& pal) {
    return pill_ex(label, on, fade(pal.red, blink_alpha(now_s)), pal);
}

bool save_chip(std::string_view label, const Palette& pal) {
    const TextStyle style = mono(10.f);
    const ImVec2 ts = mono_galley(style, label);
    const ImGuiID id = ImGui::GetID(label.data(), label.data() + label.size());
    // The extra 16 by 8 points are twice the text offset used below, which keeps the label
    // centred; change them together.
    const ItemState item = interactive_item(id, ImVec2(ts.x + pt(16.f), ts.y + pt(8.f)));
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(item.min, item.max, live(pal.card), pt(8.f));
    dl->AddRect(item.min, item.max, live(item.hovered ? pal.accents[3] : pal.line), pt(8.f), 0, pt(1.f));
    draw_text(dl, ImVec2(item.min.x + pt(8.f), item.min.y + pt(4.f)), pal.accents[3], style, label);
    return item.clicked && !item.disabled;
}

void stat(std::string_view text, const Palette& pal, float size_pt) {
    text_item(mono(size_pt), pal.dim, text);
}

void hairline(const Palette& pal, float width) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + width, p.y), live(pal.line), pt(1.f));
    // Draw-list calls do not advance the layout, so this claims the line's space for the next
    // item.
    ImGui::Dummy(ImVec2(width, pt(1.f)));
}

void centre_on_row(ImVec2 row_origin, float row_pt, float h_pt) {
    // Keeps x and sets only y: an item of 20 points on a row of 30 starts 5 points below the row's
    // top.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_origin.y + pt((row_pt - h_pt) * 0.5f)));
}

void rail_seg(Frame& app, std::string_view key, std::string_view caption, bool dimmed) {
    const KnobSpec* spec = choice_spec(key);
    if (spec == nullptr) return;
    // A choice a challenge holds fixed is greyed like its locked knobs and takes no click.
    const bool locked = app.doc.locked(spec->key);
    std::optional<std::size_t> clicked;
    {
        const Greyed greyed(locked, kLockedAlpha);
        const ImVec2 start = ImGui::GetCursorScreenPos();
        ImGui::BeginGroup();
        const ImVec2 cs = mono_galley(mono(8.5f, 0.14f), caption);
        // Taken as the selector's height, so that the caption can be centred against it before it
        // is drawn.
        const float seg_h = mono_galley(mono(9.5f), "0").y + pt(12.f);
        ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (seg_h - cs.y) * 0.5f));
        rlabel(caption, app.pal);
        ImGui::SameLine(0.f, pt(6.f));
        // The caption was shifted down, and SameLine() keeps that shift; the selector has to start
        // at the row's top again.
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, start.y));
        const auto current = app.doc.patch().get(spec->id);
        const auto selected = current ? option_index(*spec, *current) : std::nullopt;
        clicked = seg(spec->key, spec->option_labels, selected, dimmed || locked, app.pal);
        ImGui::EndGroup();
    }
    // Reads the rectangle of the group just ended, so no other item may come between.
    app.spot(spec->key, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The clicked index counts labels, so option_labels and options must stay in the same order.
    if (clicked && !locked) app.doc.set_val(spec->key, spec->options[*clicked]);
}

void rail_dial(Frame& app, std::string_view key, bool dimmed) {
    const KnobSpec* spec = knob_spec_ext(key);
    if (spec == nullptr) return;
    // Dimming changes only the look: a turn of a dimmed dial is still applied below.
    if (dimmed) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    const KnobResult r = inline_knob(*spec, app.doc.patch().num(spec->id), app.doc.knob_parked(spec->key), app.pal.accents[0],
                                     30.f, true, app.pal);
    if (dimmed) ImGui::PopStyleVar();
    app.spot(spec->key, r.min, r.max);
    // Passing true marks a hand on the knob, which lets this edit complete a pending axis or MIDI
    // learn.
    if (r.value) app.set_param_num(spec->key, *r.value, true);
}

std::string axis_button_label(const Frame& app, char axis) {
    if (app.axis_pending == axis) return "LISTEN..";
    const std::optional<std::string>& bound = axis == 'x' ? app.xy.x : app.xy.y;
    // A bound key without a knob spec is shown as LEARN, like an unbound axis.
    const KnobSpec* spec = bound ? knob_spec_ext(*bound) : nullptr;
    return std::string(1, axis == 'x' ? 'X' : 'Y') + ": " + (spec != nullptr ? std::string(spec->label) : "LEARN");
}

void axis_button(Frame& app, char axis) {
    const char upper = axis == 'x' ? 'X' : 'Y';
    const bool pending = app.axis_pending == axis;
    const std::string label = axis_button_label(app, axis);
    ImGui::PushID(axis);
    // The label changes with the binding, so the pill's identity comes from the axis alone.
    ImGui::PushID("axis");
    const bool clicked = single_click(pill_ex(label, pending, std::nullopt, app.pal));
    ImGui::PopID();
    const bool double_clicked = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    tooltip(axis == 'x' ? "Bind the pad x axis: click, then move any knob. Double-click unbinds"
                        : "Bind the pad y axis: click, then move any knob. Double-click unbinds");
    ImGui::PopID();
    // Tested before the single click, because the first half of the double-click has already
    // toggled the pending state; the reset clears that too.
    if (double_clicked) {
        app.axis_pending.reset();
        (axis == 'x' ? app.xy.x : app.xy.y).reset();
        app.set_status(std::string(1, upper) + " unbound", false);
    } else if (clicked) {
        // Axis binding and MIDI learn both wait for the next knob, so arming one cancels the
        // other.
        app.learn = 0;
        app.learn_key.reset();
        if (pending) {
            // A second separate click cancels the wait and keeps the existing binding.
            app.axis_pending.reset();
        } else {
            app.axis_pending = axis;
            app.set_status("now move any knob: the pad " + std::string(1, upper) + " axis will play it", true);
        }
    }
}

}  // namespace tessaphon::ui
