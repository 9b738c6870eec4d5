// DejaVu Sans and DejaVu Sans Mono at every size the window uses, scaled for the screen.
#pragma once

#include <imgui.h>

namespace tessaphon::ui {

enum class Family { mono, sans };

// Point-to-pixel factor of the window (the desktop's content scale; 1 on a plain screen).
float ui_scale() noexcept;
inline float pt(float points) noexcept { return points * ui_scale(); }
inline ImVec2 pt(float x, float y) noexcept { return ImVec2(pt(x), pt(y)); }

// Every font baked at once into the atlas for a content scale (call before NewFrame; the
// renderer's font texture must be recreated afterwards). False when no font file could be read,
// in which case the toolkit's built-in font stands in for every size.
bool build_fonts(float scale);

// Only the body text size baked; every other size is baked when a frame first asks for it (see
// fonts_wanted). Baking all 30 sizes costs a large share of a cold start, and the first frame
// uses about half of them.
bool build_body_font(float scale);

// True when a frame asked for a size that is not baked yet: it got the nearest baked size
// instead. The caller redraws the frame after bake_wanted_fonts() instead of showing it.
bool fonts_wanted() noexcept;
// Rebakes the atlas with the sizes asked for so far (between frames; texture as for build_fonts).
void bake_wanted_fonts();
// Rebakes the atlas with every size, so no later frame waits for a bake. False when all were baked.
bool bake_remaining_fonts();

// The baked font nearest to size_pt in that family (never null once built). Window thread.
ImFont* font(Family family, float size_pt) noexcept;

}  // namespace tessaphon::ui
