// On-screen keyboard and step-cell geometry.
#include "ui/kb_section/keyboard_geometry.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::ui {
namespace {

// White keys before note index i within its octave (C D E F G A B at 0 2 4 5 7 9 11).
int whites_before(int index) noexcept {
    // Index 13, the black key after the second C, gives 7 * 1 + 1 = 8.
    constexpr std::array<int, 12> kInOctave = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
    return 7 * (index / 12) + kInOctave[static_cast<std::size_t>(index % 12)];
}

}  // namespace

bool is_black_key(int note) noexcept {
    // The second modulo brings negative notes into 0 to 11: -2 becomes 10, a black key.
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

Box keyboard_key_box(int index, float width, float height) noexcept {
    const float w = width / kKeyboardWhites;
    const float left = static_cast<float>(whites_before(index)) * w;
    if (!is_black_key(index)) return Box{left, 0.f, left + w, height};
    // whites_before of a black key counts the white key to its left, so the boundary is `left`.
    const float half = 0.31f * w;
    // With white keys 10 wide, index 1 spans 6.9 to 13.1 and so overlaps both neighbours in the
    // upper 60 % of the height.
    return Box{left - half, 0.f, left + half, 0.6f * height};
}

std::optional<int> keyboard_key_at(float x, float y, float width, float height) noexcept {
    // Black keys are tried first because their boxes lie over the white ones; in the overlap the
    // black key must win.
    for (int i = 0; i < kKeyboardNotes; ++i) {
        if (is_black_key(i) && keyboard_key_box(i, width, height).contains(x, y)) return i;
    }
    for (int i = 0; i < kKeyboardNotes; ++i) {
        if (!is_black_key(i) && keyboard_key_box(i, width, height).contains(x, y)) return i;
    }
    return std::nullopt;
}

float step_bar_fraction(int note) noexcept {
    if (note == 0) return 0.025f;
    // One semitone would give 3.8 % and is raised to 5 %, 6 give 23 %, and 12 or more stay at 46
    // %.
    return std::clamp(static_cast<float>(std::abs(note)) / 12.f * 46.f, 5.f, 46.f) / 100.f;
}

StepShapes step_shapes(std::size_t index, int note) noexcept {
    StepShapes s;
    const float x = static_cast<float>(index) * (kStepWidth + kStepGap);
    s.cell = Box{x, 0.f, x + kStepWidth, kStepHeight};
    s.body = Box{x + 3.f, 3.f, x + 24.f, 29.f};
    s.centre_y = (s.body.y0 + s.body.y1) / 2.f;
    // 26 is the body's height. At 46 % the bar is 11.96 long, so from the centre at 16 it ends at
    // 4.04, still inside the body.
    const float bar = 26.f * step_bar_fraction(note);
    const float bx0 = s.body.x0 + 0.22f * 21.f, bx1 = s.body.x0 + 0.78f * 21.f;
    s.bar = note >= 0 ? Box{bx0, s.centre_y - bar, bx1, s.centre_y} : Box{bx0, s.centre_y, bx1, s.centre_y + bar};
    for (std::size_t k = 0; k < 3; ++k) {
        const float dx = x + 2.f + 8.f * static_cast<float>(k);
        // The areas are 7 wide at a pitch of 8, leaving a gap of 1 between neighbours.
        s.dot_areas[k] = Box{dx, 31.f, dx + 7.f, 41.f};
    }
    return s;
}

// Lengths between 8 and 16, such as 12, still give 8 cells.
std::size_t strip_cells(double seq_len) noexcept { return seq_len >= 16.0 ? 16 : 8; }

}  // namespace tessaphon::ui
