// DejaVu Sans and DejaVu Sans Mono baked at every size the window uses, scaled for the screen.
#pragma once

#include <imgui.h>

namespace tessaphon::ui {

enum class Family { mono, sans };

// Point-to-pixel factor of the window (the desktop's content scale; 1 on a plain screen).
float ui_scale() noexcept;
inline float pt(float points) noexcept { return points * ui_scale(); }
inline ImVec2 pt(float x, float y) noexcept { return ImVec2(pt(x), pt(y)); }

// Rebuilds the font atlas for a content scale (call before NewFrame; the renderer's font
// texture must be recreated afterwards). False when no font file could be read, in which
// case the toolkit's built-in font stands in for every size.
bool build_fonts(float scale);

// The baked font nearest to size_pt in that family (never null once built).
ImFont* font(Family family, float size_pt) noexcept;

}  // namespace tessaphon::ui
