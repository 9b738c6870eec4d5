// The panels of the three tabs and the grid they are laid out on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessaphon::ui {

struct PanelRow {
    std::string_view title;
    std::string_view section;
    std::string_view description;  // empty: the panel shows a live caption instead
    std::uint8_t accent = 0;       // index into the palette's accents
    bool wide = false;             // spans two columns when there are at least two
    float narrow_pt = 0.f;         // when the tab's panels share one row: this width (points), 0 shares the rest
};

extern const std::array<PanelRow, 4> SOUND_PANELS;
extern const std::array<PanelRow, 4> SHAPE_PANELS;
extern const std::array<PanelRow, 5> SPACE_PANELS;

// The panels of tab 0 (SOUND), 1 (SHAPE) or 2 (SPACE).
std::span<const PanelRow> tab_panels(int tab);

// Column count for an available width in points: max(1, floor((W + 14) / 246)).
int grid_columns(float width_pt);
// Column width in points for that count, with 14-point gaps.
float grid_column_width(float width_pt, int columns);

// Panels in table order grouped into rows; a row takes panels while their spans fit.
struct GridCell {
    std::size_t panel = 0;
    int span = 1;
};
struct GridRow {
    std::array<GridCell, 8> cells{};
    std::size_t count = 0;
};
struct GridLayout {
    std::array<GridRow, 8> rows{};
    std::size_t count = 0;
};
GridLayout grid_layout(std::span<const PanelRow> panels, int columns);

}  // namespace tessaphon::ui
