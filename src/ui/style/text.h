// Text styles and letter-spaced text: every widget label is laid out here, glyph by glyph.
#pragma once

#include <string_view>

#include <imgui.h>

#include "ui/style/fonts.h"

namespace tessaphon::ui {

// A size in points, a family and extra letter spacing as a fraction of the size.
struct TextStyle {
    Family family = Family::mono;
    float size = 10.f;
    float spacing = 0.f;
};

inline constexpr TextStyle kSmall{Family::mono, 8.5f, 0.f};
inline constexpr TextStyle kBody{Family::sans, 12.f, 0.f};
inline constexpr TextStyle kMonoText{Family::mono, 10.f, 0.f};
inline constexpr TextStyle kButtonText{Family::mono, 10.f, 0.f};
inline constexpr TextStyle kHeading{Family::mono, 17.f, 0.f};

inline TextStyle mono(float size, float spacing = 0.f) { return {Family::mono, size, spacing}; }
inline TextStyle sans(float size) { return {Family::sans, size, 0.f}; }

// Size in pixels of one line laid out in a style (the "galley" of the text).
ImVec2 mono_galley(const TextStyle& style, std::string_view text);
inline ImVec2 text_size(const TextStyle& style, std::string_view text) { return mono_galley(style, text); }

// Draws one line at pos (top left, pixels).
void draw_text(ImDrawList* dl, ImVec2 pos, ImU32 col, const TextStyle& style, std::string_view text);

// Word-wrapped text inside width (pixels); returns the height used. Draws nothing when dl is null.
// line_height in pixels; 0 gives 1.35 times the text size.
float draw_wrapped(ImDrawList* dl, ImVec2 pos, float width, ImU32 col, const TextStyle& style, std::string_view text,
                   float line_height = 0.f);

// Layout items: a line of text, or wrapped text over the given width, placed at the cursor.
void text_item(const TextStyle& style, ImU32 col, std::string_view text);
void wrapped_item(const TextStyle& style, ImU32 col, std::string_view text, float width, float line_height = 0.f);

}  // namespace tessaphon::ui
