// Text legibility: contrast ratios (relative luminance of sRGB colours, the usual 4.5:1 rule
// for body text) and the list of text-on-fill pairs the window actually draws, per palette.
#pragma once

#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

// `top` (straight alpha) laid over an opaque `bottom`; the result is opaque.
ImU32 blend_over(ImU32 top, ImU32 bottom) noexcept;
// Relative luminance 0..1 of an opaque colour (sRGB decoded to linear light).
double relative_luminance(ImU32 c) noexcept;
// (lighter + 0.05) / (darker + 0.05) of text laid over an opaque fill; 1..21.
double contrast_ratio(ImU32 text, ImU32 fill) noexcept;

struct TextPair {
    std::string_view what;
    ImU32 text, fill;  // fill opaque; text may carry alpha (laid over the fill)
};
// Every live text colour on every fill it is drawn on (dimmed and parked controls excepted:
// they are drawn faint on purpose, as inactive).
std::vector<TextPair> drawn_text_pairs(const Palette& pal);

}  // namespace tessaphon::ui
