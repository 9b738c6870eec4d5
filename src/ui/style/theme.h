// Theme choice, the toolkit visuals derived from a palette, and the per-frame theme step.
#pragma once

#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

enum class Theme { light, dark, automatic };

// Persisted spelling: "light", "dark", "auto"; reading maps "dark" and "auto", anything else is light.
std::string_view theme_name(Theme t) noexcept;
Theme parse_theme(std::optional<std::string_view> stored) noexcept;

// Whether the palette is dark: the choice itself, or under auto the desktop's preference
// (unknown counts as light).
bool effective_dark(Theme t, std::optional<bool> system_dark) noexcept;

// The toolkit's own visuals (rounding, strokes, colours) derived from a palette, in points.
ImGuiStyle make_visuals(const Palette& pal);

// A drop shadow for floating windows: offset, blur and colour.
struct Shadow {
    ImVec2 offset;
    float blur;
    ImU32 colour;
};
Shadow window_shadow(const Palette& pal) noexcept;
// Draws a soft rectangle shadow under r (pixels) with layered translucent rounded rects.
void draw_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, const Shadow& s);

// The theme step: installs the visuals of the effective palette (scaled to the screen)
// and returns that palette. Runs once at start and at the top of every frame.
Palette apply_theme(Theme t, std::optional<bool> system_dark);

}  // namespace tessaphon::ui
