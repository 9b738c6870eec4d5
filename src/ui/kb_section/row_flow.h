// Left-to-right placement of a row of widgets of known size, wrapping onto a new line when
// the next one does not fit, each item centred vertically on its line.
#pragma once

#include <span>
#include <string_view>

#include <imgui.h>

namespace tessaphon::ui {

struct KnobSpec;

class RowFlow {
public:
    // Starts at the layout cursor; sizes and gaps in pixels.
    RowFlow(float width, float line_height, float gap);
    // Puts the layout cursor where an item of `size` goes next.
    void place(ImVec2 size);
    // Moves the layout cursor below everything placed (as one item of the row's size).
    void finish();

private:
    ImVec2 origin_;
    float width_, line_h_, gap_;
    float x_ = 0.f, y_ = 0.f;
    bool first_ = true;
};

// Sizes (pixels) of the section's widgets, for RowFlow.
ImVec2 pill_size(std::string_view label);
ImVec2 chip_size(std::string_view label);
ImVec2 stat_size(std::string_view text, float size_pt = 9.f);
ImVec2 rlabel_size(std::string_view text);  // upper-case caption with its letter spacing
ImVec2 seg_size(std::span<const std::string_view> labels);
ImVec2 rail_seg_size(std::string_view key, std::string_view caption);
ImVec2 rail_dial_size(std::string_view key, double value);
ImVec2 vsep_size();

}  // namespace tessaphon::ui
