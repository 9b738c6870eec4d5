// Selectors, pills and small drawing helpers with the window's own look.
#include "ui/widgets/selectors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include <imgui_internal.h>

#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

namespace {

// Hashes the explicit character range, since a string_view need not end in a zero byte. The result
// also depends on the current ID stack, so equal texts under different pushed IDs stay distinct.
ImGuiID id_of(std::string_view s) { return ImGui::GetID(s.data(), s.data() + s.size()); }

// min and max are in pixels, while grow and radius are in points and scaled here. Callers pass the
// shape's own corner radius plus grow, which keeps the ring parallel to the corners: 7 + 2 = 9 for
// segments and buttons, 8 + 3 = 11 for pills.
void focus_ring(ImDrawList* dl, ImVec2 min, ImVec2 max, float grow, float radius, ImU32 col) {
    dl->AddRect(ImVec2(min.x - pt(grow), min.y - pt(grow)), ImVec2(max.x + pt(grow), max.y + pt(grow)), live(col),
                pt(radius), 0, pt(2.f));
}

}  // namespace

// Measures all labels first, narrows the strip if max_width asks for it, then lays out and draws
// the segments from left to right. The selection belongs to the caller: the return value only
// reports a click or key press in this frame, and the highlight moves once the caller passes the
// new index back.
std::optional<std::size_t> seg(std::string_view id, std::span<const std::string_view> labels,
                               std::optional<std::size_t> selected, bool dimmed, const Palette& pal, float max_width) {
    TextStyle style = mono(9.5f);
    float pad = pt(16.f);
    // Captures style and pad by reference, so calling it again after changing either one gives the
    // new width and row height.
    auto measure = [&](float& h) {
        // Four points are the 2-point margins at both ends, and each gap between segments adds 2
        // more. The empty check keeps size() - 1 from wrapping around to a huge unsigned number.
        float total = pt(4.f) + pt(2.f) * static_cast<float>(labels.empty() ? 0 : labels.size() - 1);
        h = 0.f;
        for (auto l : labels) {
            const ImVec2 s = mono_galley(style, l);
            total += s.x + pad;
            h = std::max(h, s.y);
        }
        return total;
    };
    float h = 0.f;
    float total = measure(h);
    if (max_width > 0.f && total > max_width && !labels.empty()) {
        const float n = static_cast<float>(labels.size());
        // Spreads the excess evenly over the segments. With four labels, total 200, max_width 180
        // and a scale of 1, each pad drops by 20 / 4 = 5, from 16 to 11, and the total becomes
        // 180. The 6-point floor keeps neighbouring labels apart.
        pad = std::max(pt(6.f), pad - (total - max_width) / n);
        total = measure(h);
        if (total > max_width) {
            style = mono(8.f);
            total = measure(h);
        }
    }
    // The segments below use their bare index as ID, so this scope is what separates segment 0 of
    // one selector from segment 0 of another.
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(total, h + pt(12.f));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Dimming only halves the strength of the colours. Whether a segment reacts to input depends
    // on item.disabled instead.
    const float f = dimmed ? 0.5f : 1.f;
    dl->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), live(fade(pal.faint, f)), pt(9.f));
    dl->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), live(fade(pal.faint, f)), pt(9.f), 0, pt(1.f));

    std::optional<std::size_t> clicked;
    float x = origin.x + pt(2.f);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ImVec2 ts = mono_galley(style, labels[i]);
        const float w = ts.x + pad;
        const ImVec2 smin(x, origin.y + pt(2.f)), smax(x + w, origin.y + size.y - pt(2.f));
        ImGui::SetCursorScreenPos(smin);
        // Using the index rather than the label lets two segments carry the same text without
        // sharing an ID.
        const ImGuiID sid = ImGui::GetCurrentWindow()->GetID(static_cast<int>(i));
        const ItemState item = interactive_item(sid, ImVec2(smax.x - smin.x, smax.y - smin.y));
        if (item.hovered && !item.disabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (item.clicked && !item.disabled) {
            clicked = i;
            // Moves key focus to the clicked segment, so that keyboard use carries on from there.
            give_key_focus(sid);
        }
        if (!item.disabled) focusable(sid, smin, smax);
        if (activated_by_key(sid)) clicked = i;
        // An empty optional compares unequal to every index, so with no selection no segment is
        // raised.
        const bool on = selected == i;
        if (on) {
            // The shadow is the segment's shape moved down one point. It has to be drawn before
            // the fill, which covers all but its lower edge.
            dl->AddRectFilled(ImVec2(smin.x, smin.y + pt(1.f)), ImVec2(smax.x, smax.y + pt(1.f)),
                              live(IM_COL32(0, 0, 0, dimmed ? 16 : 31)), pt(7.f));
            dl->AddRectFilled(smin, smax, live(fade(raised_fill(pal), f)), pt(7.f));
        }
        // The segment width is the text width plus pad, so half of pad on the left centres the
        // label.
        draw_text(dl, ImVec2(x + pad * 0.5f, origin.y + (size.y - ts.y) * 0.5f), fade(on ? pal.text : pal.dim, f), style,
                  labels[i]);
        if (shows_focus_ring(sid)) focus_ring(dl, smin, smax, 2.f, 9.f, pal.accents[0]);
        x += w + pt(2.f);
    }
    // Moving the cursor back and reserving the full size makes the strip one layout item, whatever
    // the segments did to the cursor. It also becomes the last item, so a tooltip() call right
    // after seg covers the whole strip.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(size);
    ImGui::PopID();
    return clicked;
}

// Works in two passes: the first measures each button, the second places them with any extra width
// added. As in seg, the caller keeps the selection and gets back only the index activated in this
// frame.
std::optional<std::size_t> seg_strip(std::string_view id, std::span<const std::string_view> labels,
                                     std::size_t selected, bool large, float span_width, const Palette& pal,
                                     std::span<ImVec4> button_rects) {
    const TextStyle style = mono(large ? 12.f : 9.5f, large ? 0.06f : 0.04f);
    const float pad_x = large ? pt(14.f) : pt(9.f), pad_y = large ? pt(7.f) : pt(4.f);
    ImGui::PushID(id.data(), id.data() + id.size());
    // The fixed array avoids a heap allocation in each frame and sets the limit: labels after the
    // eighth are neither measured nor drawn.
    std::array<float, 8> widths{};
    float content = 0.f, h = 0.f;
    const std::size_t n = std::min(labels.size(), widths.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ImVec2 s = mono_galley(style, labels[i]);
        widths[i] = s.x + 2 * pad_x;
        content += widths[i];
        h = std::max(h, s.y + 2 * pad_y);
    }
    content += pt(2.f) * static_cast<float>(n > 0 ? n - 1 : 0);
    // A stretched strip shares the extra width between its buttons.
    const float target = span_width > 0.f ? std::max(span_width - pt(4.f), content) : content;
    // With a scale of 1, span_width 304, content 200 and four buttons, target is 300 and each
    // button gains 25. A span narrower than the content leaves target at content, so extra is 0
    // and buttons never shrink below their text.
    const float extra = n > 0 ? (target - content) / static_cast<float>(n) : 0.f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Adds back the 4 points taken off span_width above, so a stretched frame is exactly
    // span_width wide.
    const ImVec2 size(target + pt(4.f), h + pt(4.f));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(origin, ImVec2(origin.x + size.x, origin.y + size.y), live(pal.faint), pt(9.f));
    dl->AddRect(origin, ImVec2(origin.x + size.x, origin.y + size.y), live(pal.faint), pt(9.f), 0, pt(1.f));
    std::optional<std::size_t> clicked;
    float x = origin.x + pt(2.f);
    for (std::size_t i = 0; i < n; ++i) {
        const float w = widths[i] + extra;
        const ImVec2 bmin(x, origin.y + pt(2.f)), bmax(x + w, origin.y + pt(2.f) + h);
        // Rectangles are in screen pixels and include the stretch. The bounds check allows a span
        // shorter than the label list, including the empty default.
        if (i < button_rects.size()) button_rects[i] = ImVec4(bmin.x, bmin.y, bmax.x, bmax.y);
        ImGui::SetCursorScreenPos(bmin);
        const ImGuiID bid = ImGui::GetCurrentWindow()->GetID(static_cast<int>(i));
        const ItemState item = interactive_item(bid, ImVec2(w, h));
        if (item.hovered && !item.disabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (item.clicked && !item.disabled) {
            clicked = i;
            give_key_focus(bid);
        }
        if (!item.disabled) focusable(bid, bmin, bmax);
        if (activated_by_key(bid)) clicked = i;
        const bool on = i == selected;
        ImU32 label = pal.dim;
        if (on) {
            // The large strip inverts its colours for the selected button, text colour behind and
            // background colour for the label. The small one only raises it on the card colour.
            dl->AddRectFilled(bmin, bmax, live(large ? pal.text : pal.card), pt(7.f));
            label = large ? pal.bg : pal.text;
        } else if (item.hovered) {
            dl->AddRectFilled(bmin, bmax, live(pal.faint), pt(7.f));
            label = pal.text;
        }
        const ImVec2 ts = mono_galley(style, labels[i]);
        // Centres from the measured text rather than from pad_x, because a stretched button is
        // wider than its text plus padding.
        draw_text(dl, ImVec2(bmin.x + (w - ts.x) * 0.5f, bmin.y + (h - ts.y) * 0.5f), label, style, labels[i]);
        if (shows_focus_ring(bid)) focus_ring(dl, bmin, bmax, 2.f, 9.f, pal.accents[0]);
        x += w + pt(2.f);
    }
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(size);
    ImGui::PopID();
    return clicked;
}

// The label is also the ID, so two pills with the same text need different ID scopes around them.
// Size follows from the text: 12 points of padding on each side and 7 above and below.
bool pill_ex(std::string_view label, bool active, std::optional<ImU32> active_colour, const Palette& pal) {
    const TextStyle style = mono(10.f, 0.06f);
    const ImVec2 ts = mono_galley(style, label);
    const ImVec2 size(ts.x + pt(24.f), ts.y + pt(14.f));
    const ImGuiID id = id_of(label);
    const ItemState item = interactive_item(id, size);
    if (item.hovered && !item.disabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 on_col = active_colour.value_or(pal.text);
    const ImU32 fill = active ? on_col : pal.card;
    // An active pill outlines itself in its fill colour, so hovering changes the outline of
    // inactive pills only.
    const ImU32 outline = active ? on_col : (item.hovered ? pal.dim : pal.line);
    dl->AddRectFilled(item.min, item.max, live(fill), pt(8.f));
    dl->AddRect(item.min, item.max, live(outline), pt(8.f), 0, pt(1.f));
    draw_text(dl, ImVec2(item.min.x + pt(12.f), item.min.y + pt(7.f)), active ? pal.bg : pal.text, style, label);
    bool clicked = item.clicked && !item.disabled;
    if (clicked) give_key_focus(id);
    if (!item.disabled) focusable(id, item.min, item.max);
    // A key press counts as a click, so callers need just the one return value.
    if (activated_by_key(id)) clicked = true;
    if (shows_focus_ring(id)) focus_ring(dl, item.min, item.max, 3.f, 11.f, pal.accents[0]);
    return clicked;
}

void rlabel(std::string_view text, const Palette& pal) {
    char upper[96];  // row labels are a few words; a stack copy keeps frames free of allocation
    const std::size_t n = std::min(text.size(), sizeof upper);
    // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes. Conversion goes byte by byte and stops at 96 bytes.
    for (std::size_t i = 0; i < n; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // The buffer has no terminating zero, so its length must travel with the view.
    text_item(mono(8.5f, 0.14f), pal.dim, std::string_view(upper, n));
}

// Draws the line in the middle of the 9-point width and from 4 to 30 points of the 34-point
// height, then reserves the whole box so the layout moves past it.
void vsep(const Palette& pal) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x + pt(4.5f);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, p.y + pt(4.f)), ImVec2(x, p.y + pt(30.f)), live(pal.line), pt(1.f));
    ImGui::Dummy(pt(9.f, 34.f));
}

std::optional<XyPoint> xy_ribbon(std::string_view x_label, std::string_view y_label, double x, double y,
                                 const Palette& pal) {
    const ImVec2 size = pt(210.f, 38.f);
    const ItemState item = interactive_item(ImGui::GetID("xy-ribbon"), size);
    if ((item.hovered || item.held) && !item.disabled) request_cursor(Cursor::crosshair);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = item.min;
    dl->AddRectFilled(o, item.max, live(pal.card), pt(8.f));
    dl->AddRect(o, item.max, live(item.hovered ? pal.dim : pal.line), pt(8.f), 0, pt(1.f));
    // Grid lines sit at the quarters of the pad, rounded to whole points: 210 / 4 = 52.5 becomes
    // 53, and in the next loop 38 / 4 = 9.5 becomes 10.
    for (float gx : {53.f, 105.f, 158.f})
        dl->AddLine(ImVec2(o.x + pt(gx), o.y), ImVec2(o.x + pt(gx), item.max.y), live(pal.faint), pt(1.f));
    for (float gy : {10.f, 19.f, 29.f})
        dl->AddLine(ImVec2(o.x, o.y + pt(gy)), ImVec2(item.max.x, o.y + pt(gy)), live(pal.faint), pt(1.f));

    std::optional<XyPoint> out;
    if (item.held && !item.disabled) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        // Screen y grows downwards, so it is flipped to put 1 at the top. A pointer a quarter of
        // the way across and a quarter of the way down gives x 0.25 and y 0.75. Clamping pins the
        // value to the edge when a drag leaves the pad.
        out = XyPoint{std::clamp((m.x - o.x) / size.x, 0.f, 1.f), 1.0 - std::clamp((m.y - o.y) / size.y, 0.f, 1.f)};
        // Replaces the caller's values for the rest of this frame, so the dot follows the pointer
        // without waiting for the caller to store the result.
        x = out->x;
        y = out->y;
    }
    // Keeps the whole 3.5-point dot inside the pad: x = 0 is drawn at 3.5 and x = 1 at 206.5. Only
    // the drawing is limited; the returned values still reach 0 and 1.
    const float dx = std::clamp(static_cast<float>(x) * 210.f, 3.5f, 206.5f);
    const float dy = std::clamp(static_cast<float>(1.0 - y) * 38.f, 3.5f, 34.5f);
    dl->AddCircleFilled(ImVec2(o.x + pt(dx), o.y + pt(dy)), pt(3.5f), live(pal.accents[0]), 16);

    // The axis names go over the dot on a plate of the pad's own colour, so the dot never hides them.
    const TextStyle axis = mono(8.5f, 0.06f);
    auto label = [&](ImVec2 at, std::string_view text) {
        if (text.empty()) return;
        const ImVec2 ts = mono_galley(axis, text);
        dl->AddRectFilled(ImVec2(at.x - pt(2.f), at.y - pt(1.f)), ImVec2(at.x + ts.x + pt(2.f), at.y + ts.y + pt(1.f)),
                          live(fade(pal.card, 0.85f)), pt(3.f));
        draw_text(dl, at, pal.dim, axis, text);
    };
    label(ImVec2(o.x + pt(5.f), o.y + pt(3.f)), x_label);
    const ImVec2 ys = mono_galley(axis, y_label);
    // The y name is anchored at the bottom right, so its measured size is subtracted to find the
    // top-left corner that label() expects.
    label(ImVec2(item.max.x - pt(5.f) - ys.x, item.max.y - pt(3.f) - ys.y), y_label);
    return out;
}

// Refers to whichever item was submitted last, so call it directly after the widget it describes.
void tooltip(std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushFont(font(Family::sans, 11.f));
    // Takes the text literally, so a percent sign is not read as a format, and the end pointer
    // removes the need for a terminating zero.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopFont();
    ImGui::EndTooltip();
}

}  // namespace tessaphon::ui
