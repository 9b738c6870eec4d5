// A framed card (panel fill, 1-point outline, radius 14) around content laid out inside it:
// the frame is drawn behind the content once the content's height is known.
#pragma once

#include <string_view>

#include <imgui.h>

#include "ui/style/palette.h"

namespace tessaphon::ui {

struct Card {
    ImVec2 origin;
    float width = 0.f;
    ImDrawListSplitter* splitter = nullptr;
};

// Opens the card at the cursor with inner margins of 16 points left and right and `top_pt`
// above; content is drawn with no item spacing. Returns the card; the inner width is width − 32 points.
Card begin_card(std::string_view id, float width, float top_pt);
// Closes it `bottom_pt` below the content, draws the frame and leaves the cursor below the card.
void end_card(const Card& card, float bottom_pt, const Palette& pal);

}  // namespace tessaphon::ui
