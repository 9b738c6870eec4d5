// The small widgets of the keyboard section: pulsing pill, save chip, status text, rule,
// the caption-and-selector and dial "rails", and the XY axis buttons.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

struct Frame;

// Alpha of a pulsing pill: a 1.2-second cycle between full and 45 %.
float blink_alpha(double now_s) noexcept;

// An active red pill pulsing while `on`, else an ordinary inactive pill.
bool blink_pill(std::string_view label, bool on, double now_s, const Palette& pal);
// A small pill-shaped button in 10-point text.
bool save_chip(std::string_view label, const Palette& pal);
// One line of small secondary text.
void stat(std::string_view text, const Palette& pal, float size_pt = 9.f);
// A 1-point rule across `width` (pixels).
void hairline(const Palette& pal, float width);

// Caption and segmented selector over the key's choices; applies a click.
void rail_seg(Frame& app, std::string_view key, std::string_view caption, bool dimmed);
// A 30-point inline dial for the key; applies a change as a knob edit.
void rail_dial(Frame& app, std::string_view key, bool dimmed);
// "LISTEN.." while the axis waits for a knob, else "X: CUTOFF" (or "X: LEARN" unbound).
std::string axis_button_label(const Frame& app, char axis);
// Binds an XY pad axis ('x' or 'y') to the next knob touched.
void axis_button(Frame& app, char axis);

// Vertically centres the next item of height `h_pt` (points) on a row of `row_pt`.
void centre_on_row(ImVec2 row_origin, float row_pt, float h_pt);

}  // namespace tessaphon::ui
