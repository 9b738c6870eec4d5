// The visualisation row: scope, spectrum with predicted sidebands, explainer.
#pragma once

namespace tessaphon::ui {

struct Frame;

// Draws the row across `width` pixels of the content column.
void draw_viz(Frame& app, float width);

}  // namespace tessaphon::ui
