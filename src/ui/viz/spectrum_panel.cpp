// "OUTPUT SPECTRUM": grid, predicted ghost bars, the live smoothed curve, dashed markers, caption and hint.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_geometry.h"
#include "ui/viz/viz_state.h"

namespace tessaphon::ui {

namespace {

constexpr std::string_view kHint =
    "While you play, vertical markers show the carrier and the sidebands the math predicts. Watch them appear "
    "exactly where new partials grow.";
const TextStyle kCaption = sans(10.f);
const TextStyle kHintStyle = sans(10.5f);

const TextStyle kAxisLabel = mono(8.f);

// The plot's parts in pixels: the curve, bars and markers stand on `base`; the strip below it
// holds the axis labels, so the curve never paints over them, and the top 14 points stay free
// for the marker and harmonic labels.
struct PlotBox {
    ImVec2 min, max;
    float base = 0.f;
    float width() const { return max.x - min.x; }
    float rise() const { return base - min.y - pt(14.f); }  // height of a full-scale line
};

double bin_hz(const Frame& app) { return (app.sample_rate > 0.0 ? app.sample_rate : 44100.0) / 2048.0; }

// The lines the axis fits: the predicted bars loud enough to be drawn, the strike's and the markers.
SpectrumAxis choose_axis(const Frame& app, double f0, float w) {
    const SpectrumView& view = app.viz.view;
    const PredictionCache& pred = app.viz.predicted;
    if (!view.fit || pred.ghosts.empty()) return full_axis(view.scale);
    std::vector<double> lines;
    for (const GhostBar& b : pred.ghosts)
        if (b.level > 0.05f) lines.push_back(b.freq_hz);
    for (const GhostBar& b : viz_extras().strike)
        if (b.level > 0.05f) lines.push_back(b.freq_hz);
    for (const Marker& m : spectrum_markers(app.doc.patch(), f0, w)) lines.push_back(m.freq_hz);
    return fitted_axis(lines, view.scale, bin_hz(app));
}

// Rebuilt only when something it shows changed; frames in between allocate nothing.
const PlotCache& plot_cache(Frame& app, float w) {
    PlotCache& pc = app.viz.plot;
    const double f0 = app.viz.follow.f0(&app.setup.tuning);
    if (pc.rev == app.doc.rev() && pc.serial == app.viz.predicted.serial && pc.f0 == f0 && pc.width == w &&
        pc.sample_rate == app.sample_rate && pc.view == app.viz.view)
        return pc;
    pc.rev = app.doc.rev();
    pc.serial = app.viz.predicted.serial;
    pc.f0 = f0;
    pc.width = w;
    pc.sample_rate = app.sample_rate;
    pc.view = app.viz.view;
    pc.axis = choose_axis(app, f0, w);
    pc.ticks = axis_ticks(pc.axis, w, mono_galley(kAxisLabel, "0").x, pt(3.f), pt(6.f), pt(70.f));
    pc.harmonics = pc.view.harmonics ? harmonic_lines(pc.axis, f0, w, pt(40.f)) : std::vector<HarmonicLine>{};
    pc.markers = spectrum_markers(app.doc.patch(), f0, w, pc.axis);
    // One row of labels along the top: the markers' first, the harmonics' where room is left.
    std::vector<LabelSpan> spans;
    auto span_at = [](float x, std::string_view text) {
        return LabelSpan{x + pt(2.f), x + pt(2.f) + mono_galley(kAxisLabel, text).x};
    };
    for (const Marker& m : pc.markers) {
        if (!m.label.empty()) spans.push_back(span_at(pc.axis.x_of(m.freq_hz, w), m.label));
    }
    for (const HarmonicLine& h : pc.harmonics) {
        if (h.labelled) spans.push_back(span_at(h.x, harmonic_label(h.k)));
    }
    std::vector<bool> keep;
    place_labels(spans, w, pt(4.f), keep);
    std::size_t i = 0;
    for (Marker& m : pc.markers) {
        if (!m.label.empty() && !keep[i++]) m.label.clear();
    }
    for (HarmonicLine& h : pc.harmonics) {
        if (h.labelled && !keep[i++]) h.labelled = false;
    }
    return pc;
}

void grid(ImDrawList* dl, const PlotBox& box, const PlotCache& pc, const Palette& pal) {
    for (const AxisTick& t : pc.ticks) {
        const float x = box.min.x + t.x;
        dl->AddLine(ImVec2(x, box.min.y), ImVec2(x, box.base), live(pal.faint), pt(1.f));
        if (!t.label.empty()) draw_text(dl, ImVec2(x + pt(3.f), box.base + pt(2.f)), pal.dim, kAxisLabel, t.label);
    }
    dl->AddLine(ImVec2(box.min.x, box.base), ImVec2(box.max.x, box.base), live(pal.faint), pt(1.f));
    // The played note's harmonics: faint lines under everything else, the sparing labels on top.
    char text[8];
    for (const HarmonicLine& h : pc.harmonics) {
        const float x = box.min.x + h.x;
        const ImU32 col = fade(pal.accents[0], h.labelled ? 0.4f : 0.22f);
        dl->AddLine(ImVec2(x, box.min.y + pt(12.f)), ImVec2(x, box.base), live(col), pt(1.f));
        if (!h.labelled) continue;
        std::snprintf(text, sizeof text, "%df", h.k);
        draw_text(dl, ImVec2(x + pt(2.f), box.min.y + pt(1.f)), fade(pal.accents[0], 0.75f), kAxisLabel, text);
    }
}

// Drawn over the live curve, so a bar stays visible while a note plays: a light fill and a
// firmer cap at the predicted height.
void bars(ImDrawList* dl, const PlotBox& box, const SpectrumAxis& axis, const Frame& app) {
    const float w = box.width();
    for (const GhostBar& b : app.viz.predicted.ghosts) {
        if (!axis.shows(b.freq_hz)) continue;
        const float x = box.min.x + axis.x_of(b.freq_hz, w) - pt(1.5f);
        const float top = box.base - box.rise() * b.level;
        const ImU32 base = app.pal.accents[b.carrier ? 0 : 1];
        const ImU32 col = fade(base, b.carrier ? 0.28f : 0.22f);
        if (b.alias) {
            // Folded back from above Nyquist: drawn where it sounds, outlined instead of filled.
            dl->AddRect(ImVec2(x, top), ImVec2(x + pt(3.f), box.base), live(fade(base, 0.6f)), pt(1.5f), 0, pt(1.f));
        } else {
            dl->AddRectFilled(ImVec2(x, top), ImVec2(x + pt(3.f), box.base), live(col), pt(1.5f));
            dl->AddLine(ImVec2(x - pt(1.f), top), ImVec2(x + pt(4.f), top), live(fade(base, 0.85f)), pt(2.f));
        }
    }
    // The strike (the index envelope's peak): a short tick at each of its lines' heights.
    for (const GhostBar& b : viz_extras().strike) {
        if (!axis.shows(b.freq_hz)) continue;
        const float x = box.min.x + axis.x_of(b.freq_hz, w);
        const float top = box.base - box.rise() * b.level;
        dl->AddLine(ImVec2(x - pt(3.5f), top), ImVec2(x + pt(3.5f), top), live(fade(app.pal.accents[2], 0.9f)), pt(1.5f));
    }
}

void curve(ImDrawList* dl, const PlotBox& box, const SpectrumAxis& axis, Frame& app) {
    std::vector<float>& frac = app.viz.scratch.curve;
    spectrum_curve_into(app.viz.smoothed, box.width(), app.sample_rate, axis, frac);
    std::vector<ImVec2>& pts = app.viz.scratch.upper;
    pts.resize(frac.size());
    for (std::size_t x = 0; x < frac.size(); ++x)
        pts[x] = ImVec2(box.min.x + static_cast<float>(x), box.base - box.rise() * frac[x]);
    const ImU32 col = app.pal.accents[3];
    for (std::size_t x = 1; x < pts.size(); ++x)
        dl->AddQuadFilled(ImVec2(pts[x - 1].x, box.base), pts[x - 1], pts[x], ImVec2(pts[x].x, box.base),
                          live(fade(col, 0.2f)));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), live(col), 0, pt(1.4f));
}

void markers(ImDrawList* dl, const PlotBox& box, const PlotCache& pc, const Palette& pal) {
    for (const Marker& m : pc.markers) {
        const float x = box.min.x + pc.axis.x_of(m.freq_hz, box.width());
        const ImU32 col = live(fade(pal.accents[m.accent & 3], m.opacity));
        const std::array<ImVec2, 2> line = {ImVec2(x, box.min.y + pt(10.f)), ImVec2(x, box.base)};
        dashed_polyline(dl, line, col, pt(4.f), pt(3.f), pt(1.2f));
        if (!m.label.empty()) draw_text(dl, ImVec2(x + pt(2.f), box.min.y + pt(1.f)), col, kAxisLabel, m.label);
    }
}

}  // namespace

float draw_spectrum_plot(Frame& app, ImVec2 pos, float width, float plot_height) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Palette& pal = app.pal;
    const float head = h3_row(dl, pos, pal, "OUTPUT SPECTRUM");
    const ImVec2 min(pos.x, pos.y + head), max(pos.x + width, pos.y + head + plot_height);
    dl->AddRectFilled(min, max, live(pal.card), pt(8.f));
    dl->AddRect(min, max, live(pal.line), pt(8.f), 0, pt(1.f));
    app.spot("#spec", min, max);
    spectrum_view_controls(app, pos, width, head);
    const PlotBox box{min, max, max.y - mono_galley(kAxisLabel, "0").y - pt(4.f)};
    const PlotCache& pc = plot_cache(app, box.width());
    dl->PushClipRect(min, max, true);
    grid(dl, box, pc, pal);
    if (app.viz.has_signal) curve(dl, box, pc.axis, app);
    bars(dl, box, pc.axis, app);
    if (app.viz.follow.prev_held.any()) markers(dl, box, pc, pal);
    dl->PopClipRect();
    return max.y - pos.y;
}

float draw_spectrum_notes(Frame& app, ImVec2 pos, float width, ImDrawList* dl) {
    const Palette& pal = app.pal;
    float y = pos.y;
    const std::string& caption = app.viz.predicted.caption;
    y += draw_wrapped(dl, ImVec2(pos.x, y), width, pal.dim, kCaption, caption) + pt(4.f);
    y += draw_wrapped(dl, ImVec2(pos.x, y), width, pal.dim, kHintStyle, kHint);
    return y - pos.y;
}

float spectrum_notes_height(const Frame& app, float width) {
    return draw_wrapped(nullptr, ImVec2(0, 0), width, 0, kCaption, app.viz.predicted.caption) + pt(4.f) +
           draw_wrapped(nullptr, ImVec2(0, 0), width, 0, kHintStyle, kHint);
}

float spectrum_notes_box(float width) {
    return 4.f * pt(10.f) * 1.35f + pt(4.f) + draw_wrapped(nullptr, ImVec2(0, 0), width, 0, kHintStyle, kHint);
}

float draw_spectrum_panel(Frame& app, ImVec2 pos, float width, float plot_height) {
    const float plot = draw_spectrum_plot(app, pos, width, plot_height);
    return plot + pt(6.f) + draw_spectrum_notes(app, ImVec2(pos.x, pos.y + plot + pt(6.f)), width, ImGui::GetWindowDrawList());
}

}  // namespace tessaphon::ui
