// Segmented selector, button strip, pill, caption label, separator and the XY ribbon.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

// A segmented selector over option labels; returns the clicked index. With max_width (pixels)
// a strip that would be wider narrows its segment padding, then its text, to fit.
std::optional<std::size_t> seg(std::string_view id, std::span<const std::string_view> labels,
                               std::optional<std::size_t> selected, bool dimmed, const Palette& pal,
                               float max_width = 0.f);

// A row of text buttons (tabs, mode). span_width (pixels) > 0 stretches the frame to it.
// button_rects, when given, receives each button's rectangle (min.x, min.y, max.x, max.y).
std::optional<std::size_t> seg_strip(std::string_view id, std::span<const std::string_view> labels,
                                     std::size_t selected, bool large, float span_width, const Palette& pal,
                                     std::span<ImVec4> button_rects = {});

// A rounded button; active draws it filled with `active_colour` (or the text colour).
bool pill_ex(std::string_view label, bool active, std::optional<ImU32> active_colour, const Palette& pal);

// Caption: upper-case 8.5-point monospace with letter spacing in the secondary colour.
void rlabel(std::string_view text, const Palette& pal);
// A vertical separator, 9 x 34 points.
void vsep(const Palette& pal);

// The two-axis ribbon (210 x 38 points): x and y in 0..1 while pressed or dragged.
struct XyPoint {
    double x, y;
};
std::optional<XyPoint> xy_ribbon(std::string_view x_label, std::string_view y_label, double x, double y,
                                 const Palette& pal);

// Shows a tooltip for the last item while it is hovered.
void tooltip(std::string_view text);

}  // namespace tessaphon::ui
