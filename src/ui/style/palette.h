// The two fixed colour palettes of the window and the colour transforms built on them.
#pragma once

#include <array>
#include <cstdint>

#include <imgui.h>

namespace tessaphon::ui {

// Colours are the toolkit's packed 8-bit RGBA (straight alpha, IM_COL32 layout).
struct Palette {
    bool dark = false;
    ImU32 bg = 0, panel = 0, card = 0, text = 0, dim = 0, line = 0, faint = 0;
    std::array<ImU32, 4> accents{};  // blue, orange, violet, green
    ImU32 paper = 0, ink = 0, red = 0;
};

Palette light_palette() noexcept;
Palette dark_palette() noexcept;

// Fill of a selected line in lists (preset menu, algorithm picker): a light tint of the blue
// accent in the light theme, the accent darkened in the dark one, so `text` reads on both.
ImU32 selection_fill(const Palette& pal) noexcept;
// Fill of a selected segment: raised above its track (lighter than the track in both themes).
ImU32 raised_fill(const Palette& pal) noexcept;

// Colour with its alpha replaced (0..255).
ImU32 with_alpha(ImU32 c, int alpha) noexcept;
// Colour with its alpha multiplied by f (clamped to 0..1).
ImU32 fade(ImU32 c, float f) noexcept;
// Each colour channel multiplied by f, rounded and capped at 255; alpha kept.
ImU32 scale_rgb(ImU32 c, float f) noexcept;

// Parked controls are desaturated 60 % towards their luminance and faded to 0.32;
// dimmed ones are faded to 0.5; otherwise unchanged.
ImU32 style_col(ImU32 c, bool parked, bool dim) noexcept;

// Applies the current style alpha (disabled sections, off panels) to a palette colour.
ImU32 live(ImU32 c) noexcept;

}  // namespace tessaphon::ui
