// The visualisation row: per-frame analysis, then explainer, scope and spectrum laid out by width.
#include "ui/viz/viz.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "bessel/predict.h"
#include "bessel/predict_strike.h"
#include "bessel/spectrum_smoother.h"
#include "bessel/unshown_effects.h"
#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/viz/fft_mags.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {
namespace {

constexpr float kExplainerPlot = 160.f;  // points: the explainer's three waves beside their sentence

// The notes the keyboard shows as held: voices the engine still sustains and keys held here.
std::bitset<128> held_notes(const Frame& app) {
    std::bitset<128> held;
    for (int n = 0; n < 128; ++n)
        if (app.snap.note_held(n)) held.set(static_cast<std::size_t>(n));
    for (std::uint8_t n : app.kb.play.held)
        if (n < 128) held.set(n);
    return held;
}

// The strike's bars, drawn only where they tell something: beside a shown sustain prediction.
std::vector<GhostBar> strike_bars(const SpectrumPrediction& strike, const SpectrumPrediction& sustain) {
    if (strike.bars.empty() || !strike.reason.empty() || sustain.bars.empty()) return {};
    return ghost_bars(strike);
}

void analyse(Frame& app) {
    VizState& v = app.viz;
    VizExtras& x = viz_extras();
    const std::bitset<128> held = held_notes(app);
    const bool pressed = (held & ~v.follow.prev_held).any();
    v.follow.update(held, app.now);
    v.has_signal = has_signal(app.snap.scope);
    // Smoothing runs on time, every frame: silence lets the curve fall instead of freezing it,
    // and for the scope's length (2048 samples) after a note starts the curve shows each frame
    // as it is, so the previous note cannot linger inside the new one.
    if (pressed) x.fresh_until = app.now + 2048.0 / std::max(app.sample_rate, 8000.0);
    const double dt = x.smoothed_at < 0.0 ? 0.0 : app.now - x.smoothed_at;
    x.smoothed_at = app.now;
    if (v.has_signal) fft_mags(app.snap.scope, v.fft);
    else v.fft.fill(0.0f);
    smooth_spectrum_in_time(v.smoothed, v.fft, dt, app.now <= x.fresh_until);
    const double f0 = v.follow.f0(&app.setup.tuning);
    PredictionCache& pc = v.predicted;
    if (pc.rev == app.doc.rev() && pc.f0 == f0 && pc.sample_rate == app.sample_rate) return;
    pc.rev = app.doc.rev();
    pc.f0 = f0;
    pc.sample_rate = app.sample_rate;
    // Most patch edits leave what the prediction reads alone; the key tells.
    std::string key = prediction_key(app.doc.patch(), f0, app.sample_rate);
    if (key == pc.key) return;
    pc.prediction = predict_spectrum(app.doc.patch(), f0, app.sample_rate);
    pc.key = std::move(key);
    pc.ghosts = ghost_bars(pc.prediction);
    ++pc.serial;
    x.strike = strike_bars(predict_strike(app.doc.patch(), f0, app.sample_rate), pc.prediction);
    pc.caption = spectrum_caption(pc.prediction);
    for (const std::string& line : unshown_effects(app.doc.patch(), f0)) pc.caption += " " + line;
}

}  // namespace

VizExtras& viz_extras() noexcept {
    thread_local VizExtras extras;
    return extras;
}

void draw_viz(Frame& app, float width) {
    analyse(app);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const VizLayout layout = viz_layout(width);
    const float gap = pt(kVizGap);
    float height = 0.f;
    if (layout.stacked) {
        float y = origin.y;
        y += draw_explainer_panel(app, ImVec2(origin.x, y), width, pt(252.f), false) + gap;
        y += draw_scope_panel(app, ImVec2(origin.x, y), width, pt(108.f)) + gap;
        y += draw_spectrum_panel(app, ImVec2(origin.x, y), width, pt(158.f));
        height = y - origin.y;
    } else {
        // The explainer's plot with its sentence beside it; the scope and the spectrum side by
        // side over the spectrum's notes. Every height is fixed, so a text that changes never
        // moves what lies below the row.
        const float left = draw_explainer_panel(app, origin, layout.left_width, pt(kExplainerPlot), true);
        const ImVec2 right(origin.x + layout.left_width + gap, origin.y);
        const float scope_w = std::floor(layout.right_width * 0.34f);
        const float spectrum_w = layout.right_width - scope_w - gap;
        const float notes_h = spectrum_notes_box(layout.right_width);
        const float plot = std::max(left - h3_height() - pt(6.f) - notes_h, pt(80.f));
        draw_scope_panel(app, right, scope_w, plot);
        const float top = draw_spectrum_plot(app, ImVec2(right.x + scope_w + gap, right.y), spectrum_w, plot);
        ImGui::SetCursorScreenPos(ImVec2(right.x, right.y + top + pt(6.f)));
        ImGui::BeginChild("##spectrum-notes", ImVec2(layout.right_width, notes_h), false, ImGuiWindowFlags_NoBackground);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float text_w = layout.right_width - ImGui::GetStyle().ScrollbarSize;
        ImGui::Dummy(ImVec2(text_w, draw_spectrum_notes(app, at, text_w, ImGui::GetWindowDrawList())));
        ImGui::EndChild();
        height = std::max(left, top + pt(6.f) + notes_h);
    }
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace tessaphon::ui
