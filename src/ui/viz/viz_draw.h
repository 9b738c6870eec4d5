// Drawing helpers and the three panels of the visualisation row (window thread).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "bessel/explainer_rows.h"
#include "bessel/explainer_text.h"
#include "ui/style/palette.h"
#include "ui/style/text.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {

struct Frame;

// The small letter-spaced capitals above each panel, at pos; returns its height.
float h3_row(ImDrawList* dl, ImVec2 pos, const Palette& pal, std::string_view text);
float h3_height();

// A polyline broken into dashes of `dash` pixels with `gap` pixels between them.
void dashed_polyline(ImDrawList* dl, std::span<const ImVec2> pts, ImU32 col, float dash, float gap, float thickness);

struct VizScratch;

// One explainer row in [min, max] (a third of the plot); index 0..2 from the top. The row's
// functions are read at t + offset, t in [0, 1]; the polylines are built in `scratch`.
void draw_row(ImDrawList* dl, ImVec2 min, ImVec2 max, const ExplainerRow& row, double offset, int index,
              const Palette& pal, VizScratch& scratch);

// Text pieces with highlighted words in their accents, wrapped to width in 12-point body text;
// returns the height. Measures only when dl is null. line_height in pixels (0: the font's own).
float draw_segments(ImDrawList* dl, ImVec2 pos, float width, std::span<const Seg> segs, const Palette& pal,
                    float line_height = 0.f);
// The same for one plain piece of text.
float draw_words(ImDrawList* dl, ImVec2 pos, float width, std::string_view text, const Palette& pal,
                 float line_height = 0.f);

// Each panel draws at pos and returns the height it used.
// The explainer: its plot `plot_height` pixels tall, the sentence beside it (text_beside) or below.
float draw_explainer_panel(Frame& app, ImVec2 pos, float width, float plot_height, bool text_beside);
float draw_scope_panel(Frame& app, ImVec2 pos, float width, float plot_height);
// plot_height: the spectrum plot itself; the heading, caption and hint come on top.
float draw_spectrum_panel(Frame& app, ImVec2 pos, float width, float plot_height);
// The heading and the plot alone; the caption and hint (the notes) at any width and place.
float draw_spectrum_plot(Frame& app, ImVec2 pos, float width, float plot_height);
float draw_spectrum_notes(Frame& app, ImVec2 pos, float width, ImDrawList* dl);
float spectrum_notes_height(const Frame& app, float width);
// The view's switches at the right end of the spectrum's heading row (pos, width: the panel's;
// height: the heading's): LOG axis, FIT to the predicted lines, HARMONICS grid.
void spectrum_view_controls(Frame& app, ImVec2 pos, float width, float height);
// A fixed box for the notes: the hint and four lines of caption (a longer caption scrolls).
float spectrum_notes_box(float width);

// Kept between frames beside VizState (window thread): the smoothing clock and the strike's lines.
struct VizExtras {
    double smoothed_at = -1.0;     // frame time of the last smoothing step (s)
    double fresh_until = -1.0;     // after a note start the curve follows each frame as it is
    std::vector<GhostBar> strike;  // the strike's lines (index envelope peak), drawn as ticks
};
VizExtras& viz_extras() noexcept;

}  // namespace tessaphon::ui
