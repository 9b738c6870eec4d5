// The patch manager and describe popovers opened from the header.
#pragma once

namespace tessaphon::ui {

struct App;

void draw_popovers(App& app);
// SURPRISE: a random variation of the current patch, applied as one load.
void surprise(App& app);

}  // namespace tessaphon::ui
