// Knob behaviour (drag, fine drag, wheel, double-click reset, arrow keys) and drawing.
#include "ui/widgets/knob.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "state/fmt.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/dial.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

// Double-click, Home and End win in that order and ignore the rest of the gesture. Drag, wheel and
// arrow keys add up as changes of the normalised position, so a movement covers the same share of
// the dial whatever the range of the value.
std::optional<double> knob_step(const KnobSpec& spec, double value, const KnobGesture& g) {
    if (g.double_click) return spec.reset;
    if (g.home) return spec.lo;
    if (g.end) return spec.hi;
    double p = knob_norm(spec, value);
    const double before = p;
    // Pointer y grows downwards, so dragging up raises the value. 150 points cover the whole
    // range, or 1100 with Shift: 15 points up add 0.1.
    if (g.drag_dy != 0.f) p -= g.drag_dy / (g.shift ? 1100.0 : 150.0);
    // The wheel amount is in points of scroll: one step of 50 adds 50 / 1600, about 0.031, or
    // about 0.006 with Shift.
    if (g.wheel != 0.f) p += g.wheel / (g.shift ? 9000.0 : 1600.0);
    // 80 presses cross the whole range, or 400 with Shift.
    if (g.key_steps != 0) p += g.key_steps * (g.shift ? 0.0025 : 0.0125);
    // Without movement the value must not go through position and back, where rounding could
    // change it slightly and look like an edit.
    if (p == before) return std::nullopt;
    // The position is clamped before conversion and the value after it, so rounding in the
    // conversion cannot leave lo..hi.
    const double x = std::clamp(knob_value(spec, std::clamp(p, 0.0, 1.0)), spec.lo, spec.hi);
    // Pushing on against an end stop reports no change.
    if (x == value) return std::nullopt;
    return x;
}

std::optional<double> knob_input(const KnobArea& a, bool parked, const KnobSpec& spec, double value) {
    // Wheel steps latched to this knob are used up even while parked, so they never scroll the page.
    const float wheel = control_wheel(a.id, a.min, a.max, a.hovered);
    if (parked) return std::nullopt;
    const ImGuiIO& io = ImGui::GetIO();
    KnobGesture g;
    g.shift = shift_held();
    // MouseDelta is in pixels; dividing by the scale gives points, so a drag has the same effect
    // at every interface size.
    if (a.held && !a.clicked_now) g.drag_dy = io.MouseDelta.y / ui_scale();
    // The toolkit reports wheel steps; 1 step is about 50 points of scroll on this desktop.
    g.wheel = wheel * 50.f;
    if (a.hovered) {
        g.double_click = io.MouseDoubleClicked[0];
        // Focus is given before it is tested below, so arrow keys pressed in the same frame as the
        // click already count.
        if (io.MouseClicked[0]) give_key_focus(a.id);
    }
    if (has_key_focus(a.id)) {
        // Auto-repeats count, so a held arrow key keeps turning the knob; opposite arrows cancel
        // out.
        g.key_steps = key_presses(ImGuiKey_UpArrow, true) + key_presses(ImGuiKey_RightArrow, true) -
                      key_presses(ImGuiKey_DownArrow, true) - key_presses(ImGuiKey_LeftArrow, true);
        g.home = key_presses(ImGuiKey_Home, false) > 0;
        g.end = key_presses(ImGuiKey_End, false) > 0;
        if (g.key_steps != 0 || g.home || g.end) note_keyboard_use();
    }
    return knob_step(spec, value, g);
}

namespace {

struct KnobText {
    Fmt::Buffer buf;
    std::string_view value;
};

// A bipolar knob fills its arc from the position of value 0, other knobs from the left end.
double arc_start(const KnobSpec& spec) {
    return spec.bipolar ? knob_norm(spec, 0.0) : 0.0;
}

// Registers the knob's area and reads this frame's gesture on it.
struct KnobItem {
    ImGuiID id;
    ItemState item;
    KnobResult result;
};
// Runs before any drawing, so that the callers can paint the changed value in the same frame. The
// ID comes from spec.key: knobs that share a key need different ID scopes around them.
KnobItem knob_item(const KnobSpec& spec, double value, bool parked, ImVec2 size) {
    KnobItem k;
    k.id = ImGui::GetID(spec.key.data(), spec.key.data() + spec.key.size());
    k.item = interactive_item(k.id, size);
    k.result = KnobResult{std::nullopt, k.item.min, k.item.max, k.item.hovered};
    // A disabled knob reads no input and makes no wheel offer. A parked one still goes through
    // knob_input, which uses up its wheel steps, but it stays out of the Tab order.
    if (!k.item.disabled) {
        if (!parked) focusable(k.id, k.item.min, k.item.max);
        const KnobArea area{k.id, k.item.min, k.item.max, k.item.hovered, k.item.held,
                            k.item.held && ImGui::GetIO().MouseClicked[0]};
        k.result.value = knob_input(area, parked, spec, value);
    }
    if (k.item.hovered && !parked && !k.item.disabled) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    return k;
}

// The ring lies 3 points outside the item's area and takes no layout space, so showing it moves
// nothing.
void focus_ring(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 accent) {
    const float g = pt(3.f);
    dl->AddRect(ImVec2(min.x - g, min.y - g), ImVec2(max.x + g, max.y + g), live(accent), pt(13.f), 0, pt(2.f));
}

}  // namespace

KnobResult inline_knob(const KnobSpec& spec, double value, bool parked, ImU32 accent, float dial_pt, bool show_label,
                       const Palette& pal) {
    KnobText t;
    t.value = Fmt::format_into(t.buf, spec.fmt_kind(), value);
    const TextStyle label_style = mono(8.5f, 0.12f);
    const TextStyle value_style = mono(show_label ? 10.f : 9.5f);
    const ImVec2 label_size = show_label ? mono_galley(label_style, spec.label) : ImVec2(0, 0);
    const ImVec2 value_size = mono_galley(value_style, t.value);
    const float text_w = std::max(label_size.x, value_size.x);
    const float d = pt(dial_pt);
    // The text starts 7 points after the dial, which leaves 2 of these 9 points free at the right.
    // The width is fixed before input is read, so it fits the old value; a longer new text gets
    // its room on the next frame.
    const ImVec2 size(d + pt(9.f) + text_w, d + pt(4.f));

    const KnobItem k = knob_item(spec, value, parked, size);
    const ItemState& item = k.item;
    const ImGuiID id = k.id;
    KnobResult r = k.result;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The new value is drawn at once, though the caller has not stored it yet.
    const double shown = r.value.value_or(value);
    const ImVec2 dial_min(item.min.x, item.min.y + (size.y - d) * 0.5f);
    paint_dial(dl, dial_min, d, knob_norm(spec, shown), arc_start(spec),
               {style_col(pal.line, parked, false), style_col(accent, parked, false), style_col(pal.text, parked, false)});
    if (r.value) t.value = Fmt::format_into(t.buf, spec.fmt_kind(), shown);
    const ImU32 value_col = (item.hovered || item.held) && !parked ? accent : pal.text;
    const float tx = item.min.x + d + pt(7.f);
    const float cy = item.min.y + size.y * 0.5f;
    // With a label, the two lines meet at the vertical centre, label above and value below;
    // without one, the value is centred alone.
    if (show_label) {
        draw_text(dl, ImVec2(tx, cy - label_size.y), style_col(pal.dim, parked, false), label_style, spec.label);
        draw_text(dl, ImVec2(tx, cy), style_col(value_col, parked, false), value_style, t.value);
    } else {
        draw_text(dl, ImVec2(tx, cy - value_size.y * 0.5f), style_col(value_col, parked, false), value_style, t.value);
    }
    if (shows_focus_ring(id)) focus_ring(dl, item.min, item.max, accent);
    return r;
}

KnobResult knob_vertical(const KnobSpec& spec, double value, bool parked, bool dimmed, ImU32 accent, float dial_pt,
                         float column_pt, bool large, const Palette& pal) {
    KnobText t;
    t.value = Fmt::format_into(t.buf, spec.fmt_kind(), value);
    const TextStyle label_style = mono(large ? 9.5f : 8.5f, 0.08f);
    const TextStyle value_style = mono(large ? 10.5f : 9.5f);
    const ImVec2 label_size = mono_galley(label_style, spec.label);
    const ImVec2 value_size = mono_galley(value_style, t.value);
    const float d = pt(dial_pt);
    // column_pt sets a floor, so the width holds still while the text changes as long as the dial
    // and both texts fit within it.
    const float w = std::max({d, label_size.x, value_size.x, pt(column_pt)});
    // The terms follow the drawing from top to bottom: margin, dial, gap, label, gap, value,
    // margin. A change to an offset below needs the same change here.
    const ImVec2 size(w, pt(2.f) + d + pt(3.f) + label_size.y + pt(1.f) + value_size.y + pt(3.f));

    const KnobItem k = knob_item(spec, value, parked, size);
    const ItemState& item = k.item;
    const ImGuiID id = k.id;
    KnobResult r = k.result;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const double shown = r.value.value_or(value);
    if (r.value) t.value = Fmt::format_into(t.buf, spec.fmt_kind(), shown);
    const float cx = item.min.x + w * 0.5f;
    const float top = item.min.y + pt(2.f);
    paint_dial(dl, ImVec2(cx - d * 0.5f, top), d, knob_norm(spec, shown), arc_start(spec),
               {style_col(pal.line, parked, dimmed), style_col(accent, parked, dimmed),
                style_col(pal.text, parked, dimmed)});
    const float ly = top + d + pt(3.f);
    draw_text(dl, ImVec2(cx - label_size.x * 0.5f, ly), style_col(pal.dim, parked, dimmed), label_style, spec.label);
    // Measured again because the gesture may have changed the text; the old width would put it off
    // centre.
    const ImVec2 vs = mono_galley(value_style, t.value);
    const ImU32 value_col = (item.hovered || item.held) && !parked ? accent : pal.text;
    draw_text(dl, ImVec2(cx - vs.x * 0.5f, ly + label_size.y + pt(1.f)), style_col(value_col, parked, dimmed),
              value_style, t.value);
    if (shows_focus_ring(id)) focus_ring(dl, item.min, item.max, accent);
    // The tooltip is hidden during a drag. The explicit length is needed because a string view
    // need not end in a zero, and the fixed format keeps a percent sign in the help text literal.
    if (item.hovered && !spec.help.empty() && !item.held) ImGui::SetTooltip("%.*s", static_cast<int>(spec.help.size()), spec.help.data());
    return r;
}

}  // namespace tessaphon::ui

namespace tessaphon::ui {

// Repeats the width calculation of knob_vertical with the same text styles. Change both together,
// or rows will wrap at widths that differ from those drawn.
float knob_vertical_width(const KnobSpec& spec, double value, float dial_pt, float column_pt, bool large) {
    Fmt::Buffer buf;
    const std::string_view text = Fmt::format_into(buf, spec.fmt_kind(), value);
    const float label_w = mono_galley(mono(large ? 9.5f : 8.5f, 0.08f), spec.label).x;
    const float value_w = mono_galley(mono(large ? 10.5f : 9.5f), text).x;
    return std::max({pt(dial_pt), label_w, value_w, pt(column_pt)});
}

}  // namespace tessaphon::ui
