// The on-screen keyboard's keys (25 notes, 15 white keys) and the sequencer strip's cells,
// in points relative to their area. Pure, so hit tests and shapes are tested directly.
#pragma once

#include <array>
#include <optional>

#include "state/seq_pattern.h"

namespace tessaphon::ui {

inline constexpr int kKeyboardNotes = 25;
inline constexpr int kKeyboardWhites = 15;
inline constexpr float kKeyboardHeight = 132.f;
inline constexpr float kKeyboardMinWidth = 520.f;

struct Box {
    float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
    bool contains(float x, float y) const noexcept { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    friend bool operator==(const Box&, const Box&) = default;
};

bool is_black_key(int note) noexcept;
// The key of the i-th note (0..24) above the keyboard's low C: white keys fill the height,
// black keys are 0.62 of a white key wide, 0.6 of the height, centred on the boundary.
Box keyboard_key_box(int index, float width, float height) noexcept;
// The note index (0..24) under a point, black keys first; none outside.
std::optional<int> keyboard_key_at(float x, float y, float width, float height) noexcept;

// Sequencer strip: 27 x 44 cells, 6 points apart.
inline constexpr float kStepWidth = 27.f, kStepHeight = 44.f, kStepGap = 6.f;
struct StepShapes {
    Box cell, body, bar;
    float centre_y = 0.f;            // the body's centre line
    std::array<Box, 3> dot_areas{};  // accent, slide, ratchet: 7 x 10 each
};
// Cell i of a strip that starts at (0, 0), with the bar drawn for `note`.
StepShapes step_shapes(std::size_t index, int note) noexcept;
// Height of the note bar as a fraction of the body (0.025 for the root, else 0.05..0.46).
float step_bar_fraction(int note) noexcept;
// 16 cells when the length is at least 16, else 8.
std::size_t strip_cells(double seq_len) noexcept;

}  // namespace tessaphon::ui
