// Dial geometry in units of s/56, so every knob size is the same drawing scaled.
#include "ui/widgets/dial.h"

#include <algorithm>
#include <cmath>

#include "ui/style/palette.h"

namespace tessaphon::ui {

namespace {

constexpr float kDeg = 3.14159265358979f / 180.f;

// Screen y grows downwards, hence the minus on the cosine: 0° lands at (c.x, c.y − r) and 90° at
// (c.x + r, c.y).
ImVec2 polar(ImVec2 c, float r, float deg) {
    return ImVec2(c.x + r * std::sin(deg * kDeg), c.y - r * std::cos(deg * kDeg));
}

}  // namespace

void stroke_arc(ImDrawList* dl, ImVec2 centre, float radius, float from_deg, float to_deg, float width, ImU32 col) {
    if (from_deg > to_deg) std::swap(from_deg, to_deg);
    const float span = to_deg - from_deg;
    // Written as a negation so that a NaN span is rejected too; `span < 0.6f` would let it
    // through.
    if (!(span >= 0.6f)) return;
    col = live(col);
    // A segment covers at most 4°: the full 270° track takes 68.
    const int segments = std::max(2, static_cast<int>(std::ceil(span / 4.f)));
    dl->PathClear();
    for (int i = 0; i <= segments; ++i)
        dl->PathLineTo(polar(centre, radius, from_deg + span * static_cast<float>(i) / static_cast<float>(segments)));
    dl->PathStroke(col, 0, width);
    // The stroked path has flat ends; a disc of half the stroke width rounds each one.
    dl->AddCircleFilled(polar(centre, radius, from_deg), width * 0.5f, col, 12);
    dl->AddCircleFilled(polar(centre, radius, to_deg), width * 0.5f, col, 12);
}

void paint_dial(ImDrawList* dl, ImVec2 min, float s, double p, double p0, const DialColours& c) {
    const float k = s / 56.f;
    const ImVec2 centre(min.x + s * 0.5f, min.y + s * 0.5f);
    // std::clamp does not remove a NaN, so a non-finite position is drawn as 0.
    p = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    stroke_arc(dl, centre, 20.f * k, -135.f, 135.f, 4.f * k, c.track);
    // Ordering the two ends lets the arc grow either way from p0: p0 = 0.5 and p = 0.25 fill from
    // −67.5° to 0°.
    stroke_arc(dl, centre, 20.f * k, dial_angle(std::min(p0, p)), dial_angle(std::max(p0, p)), 4.f * k, c.value);
    const ImVec2 tip = polar(centre, 18.f * k, dial_angle(p));
    const ImU32 needle = live(c.needle);
    dl->AddLine(centre, tip, needle, 2.4f * k);
    dl->AddCircleFilled(centre, 1.2f * k, needle, 10);
    dl->AddCircleFilled(tip, 1.2f * k, needle, 10);
}

}  // namespace tessaphon::ui
