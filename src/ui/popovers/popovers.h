// The patch manager and describe popovers opened from the header.
#pragma once

#include <string_view>

namespace tessaphon::ui {

struct Frame;

// Once per frame: draws the open popover, if any, below the header at the right edge.
void draw_popovers(Frame& app);
void draw_patches_pop(Frame& app, float width);
void draw_describe_pop(Frame& app, float width);

// A wrapped caption: 10.5-point text, 15.2-point lines, in the muted text colour.
void cap_label(Frame& app, std::string_view text, float width);

// SURPRISE: a random variation of the current patch, applied as one load.
void surprise(Frame& app);

}  // namespace tessaphon::ui
