// "OUTPUT SPECTRUM": grid, predicted ghost bars, the live smoothed curve, dashed markers, caption and hint.
#include <algorithm>
#include <array>
#include <string>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {

namespace {

constexpr std::string_view kHint =
    "While you play, vertical markers show the carrier and the sidebands the math predicts. Watch them appear "
    "exactly where new partials grow.";
const TextStyle kCaption = sans(10.f);
const TextStyle kHintStyle = sans(10.5f);

void grid(ImDrawList* dl, ImVec2 min, ImVec2 max, const Palette& pal) {
    const float w = max.x - min.x;
    const TextStyle label = mono(8.f);
    for (int i = 1; i <= 7; ++i) {
        const float x = min.x + w * static_cast<float>(i) / 8.f;
        dl->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), live(pal.faint), pt(1.f));
    }
    static constexpr std::array<std::string_view, 3> kLabels = {"2k", "4k", "6k"};
    for (int i = 0; i < 3; ++i) {
        const float x = min.x + w * static_cast<float>(i + 1) / 4.f;
        const float th = mono_galley(label, kLabels[static_cast<std::size_t>(i)]).y;
        draw_text(dl, ImVec2(x + pt(3.f), max.y - pt(3.f) - th), pal.dim, label, kLabels[static_cast<std::size_t>(i)]);
    }
}

// Drawn over the live curve, so a bar stays visible while a note plays: a light fill and a
// firmer cap at the predicted height.
void bars(ImDrawList* dl, ImVec2 min, ImVec2 max, const Frame& app) {
    const float w = max.x - min.x, h = max.y - min.y;
    for (const GhostBar& b : app.viz.predicted.ghosts) {
        const float x = min.x + static_cast<float>(b.freq_hz / kSpectrumTopHz) * w - pt(1.5f);
        const float top = max.y - (h - pt(14.f)) * b.level;
        const ImU32 base = app.pal.accents[b.carrier ? 0 : 1];
        const ImU32 col = fade(base, b.carrier ? 0.28f : 0.22f);
        if (b.alias) {
            // Folded back from above Nyquist: drawn where it sounds, outlined instead of filled.
            dl->AddRect(ImVec2(x, top), ImVec2(x + pt(3.f), max.y), live(fade(base, 0.6f)), pt(1.5f), 0, pt(1.f));
        } else {
            dl->AddRectFilled(ImVec2(x, top), ImVec2(x + pt(3.f), max.y), live(col), pt(1.5f));
            dl->AddLine(ImVec2(x - pt(1.f), top), ImVec2(x + pt(4.f), top), live(fade(base, 0.85f)), pt(2.f));
        }
    }
    // The strike (the index envelope's peak): a short tick at each of its lines' heights.
    for (const GhostBar& b : viz_extras().strike) {
        const float x = min.x + static_cast<float>(b.freq_hz / kSpectrumTopHz) * w;
        const float top = max.y - (h - pt(14.f)) * b.level;
        dl->AddLine(ImVec2(x - pt(3.5f), top), ImVec2(x + pt(3.5f), top), live(fade(app.pal.accents[2], 0.9f)), pt(1.5f));
    }
}

void curve(ImDrawList* dl, ImVec2 min, ImVec2 max, Frame& app) {
    const float w = max.x - min.x, h = max.y - min.y;
    std::vector<float>& frac = app.viz.scratch.curve;
    spectrum_curve_into(app.viz.smoothed, w, app.sample_rate, frac);
    std::vector<ImVec2>& pts = app.viz.scratch.upper;
    pts.resize(frac.size());
    for (std::size_t x = 0; x < frac.size(); ++x)
        pts[x] = ImVec2(min.x + static_cast<float>(x), max.y - (h - pt(14.f)) * frac[x]);
    const ImU32 col = app.pal.accents[3];
    for (std::size_t x = 1; x < pts.size(); ++x)
        dl->AddQuadFilled(ImVec2(pts[x - 1].x, max.y), pts[x - 1], pts[x], ImVec2(pts[x].x, max.y), live(fade(col, 0.2f)));
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), live(col), 0, pt(1.4f));
}

void markers(ImDrawList* dl, ImVec2 min, ImVec2 max, Frame& app) {
    const float w = max.x - min.x;
    const TextStyle label = mono(8.f);
    const double f0 = app.viz.follow.f0(&app.setup.tuning);
    MarkerCache& mc = app.viz.marks;
    if (mc.rev != app.doc.rev() || mc.f0 != f0 || mc.width != w) {
        mc.markers = spectrum_markers(app.doc.patch(), f0, w);
        mc.rev = app.doc.rev();
        mc.f0 = f0;
        mc.width = w;
    }
    for (const Marker& m : mc.markers) {
        const float x = min.x + static_cast<float>(m.freq_hz / kSpectrumTopHz) * w;
        const ImU32 col = live(fade(app.pal.accents[m.accent & 3], m.opacity));
        const std::array<ImVec2, 2> line = {ImVec2(x, min.y + pt(10.f)), ImVec2(x, max.y)};
        dashed_polyline(dl, line, col, pt(4.f), pt(3.f), pt(1.2f));
        if (!m.label.empty()) draw_text(dl, ImVec2(x + pt(2.f), min.y + pt(1.f)), col, label, m.label);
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
    dl->PushClipRect(min, max, true);
    grid(dl, min, max, pal);
    if (app.viz.has_signal) curve(dl, min, max, app);
    bars(dl, min, max, app);
    if (app.viz.follow.prev_held.any()) markers(dl, min, max, app);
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
