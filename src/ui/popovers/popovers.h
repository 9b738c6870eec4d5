// The patch manager and describe popovers opened from the header.
#pragma once

#include <string_view>

namespace tessaphon::ui {

struct App;

// Once per frame: draws the open popover, if any, below the header at the right edge.
void draw_popovers(App& app);
void draw_patches_pop(App& app, float width);
void draw_describe_pop(App& app, float width);

// A wrapped caption: 10.5-point text, 15.2-point lines, in the muted text colour.
void cap_label(App& app, std::string_view text, float width);

// SURPRISE: a random variation of the current patch, applied as one load.
void surprise(App& app);

}  // namespace tessaphon::ui
