// The knob face: track, value arc and needle; and the round-capped arc it is drawn with.
#pragma once

#include <imgui.h>

namespace tessaphon::ui {

// Angles in degrees, 0 pointing up, clockwise positive. Nothing is drawn for spans under 0.6°.
void stroke_arc(ImDrawList* dl, ImVec2 centre, float radius, float from_deg, float to_deg, float width, ImU32 col);

struct DialColours {
    ImU32 track, value, needle;
};

// A dial in the square at min with side s (pixels): p is the knob position 0..1, p0 the
// position where the value arc starts (0, or the position of value 0 for a bipolar row).
void paint_dial(ImDrawList* dl, ImVec2 min, float s, double p, double p0, const DialColours& c);

// The needle angle of a position: p·270 − 135.
inline float dial_angle(double p) { return static_cast<float>(p * 270.0 - 135.0); }

}  // namespace tessaphon::ui
