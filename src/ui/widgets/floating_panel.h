// A panel that floats over the window (popovers, the SETUP menu, the keyboard help): the panel
// fill, a 1-point outline, radius 12, fixed width, as tall as its content.
#pragma once

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

struct PanelRect {
    ImVec2 min, max;  // screen pixels
    bool contains(ImVec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

// Begins the panel at `pos` (`pivot` as ImGui's SetNextWindowPos takes it) with 16 x 14 point
// margins. `flush_rows` lays rows with no vertical item spacing, for content that spaces its own rows.
// Always pair with end_floating_panel.
void begin_floating_panel(const char* id, const Palette& pal, ImVec2 pos, ImVec2 pivot, float width, bool flush_rows,
                          ImGuiWindowFlags extra_flags = 0);
// Ends the panel; returns where it was drawn.
PanelRect end_floating_panel();

// True when any mouse button went down this frame outside every given rectangle.
bool pressed_outside(const PanelRect& a, const PanelRect& b = {});

}  // namespace tessaphon::ui
