// Rotary knobs: the interaction core and the two layouts (label beside, label below).
#pragma once

#include <optional>

#include <imgui.h>

#include "ui/panels/control_table.h"
#include "ui/style/palette.h"

namespace tessaphon::ui {

// What the user did to a knob in one frame, in points and key presses.
struct KnobGesture {
    float drag_dy = 0.f;     // pointer movement in y while dragging (down is positive)
    float wheel = 0.f;       // scroll amount in y while hovered
    bool shift = false;      // fine adjustment
    bool double_click = false;
    int key_steps = 0;       // Up/Right presses minus Down/Left presses
    bool home = false, end = false;
};

// The new value after a gesture, or none when nothing changed. Pure: the rules of the knob.
std::optional<double> knob_step(const KnobSpec& spec, double value, const KnobGesture& g);

// Result of drawing a knob: the new value when the user changed it, and where it was drawn.
struct KnobResult {
    std::optional<double> value;
    ImVec2 min, max;
    bool hovered = false;
};

// The toolkit-facing core: reads the gesture of the item just registered (area state given).
// `clicked_now`: the button went down on it this frame; the pointer's jump to the click is
// not a drag, so a click without movement never changes the value.
struct KnobArea {
    ImGuiID id = 0;
    ImVec2 min, max;
    bool hovered = false, held = false, clicked_now = false;
};
std::optional<double> knob_input(const KnobArea& area, bool parked, const KnobSpec& spec, double value);

// Dial with label and value to its right. Dial side in points.
KnobResult inline_knob(const KnobSpec& spec, double value, bool parked, ImU32 accent, float dial_pt, bool show_label,
                       const Palette& pal);

// Dial with label and value below it; column_pt is the minimum width. large: 9.5-point label.
KnobResult knob_vertical(const KnobSpec& spec, double value, bool parked, bool dimmed, ImU32 accent, float dial_pt,
                         float column_pt, bool large, const Palette& pal);

}  // namespace tessaphon::ui

namespace tessaphon::ui {
// Width in pixels that knob_vertical will take for this value (for wrapping rows ahead of drawing).
float knob_vertical_width(const KnobSpec& spec, double value, float dial_pt, float column_pt, bool large);
}  // namespace tessaphon::ui
