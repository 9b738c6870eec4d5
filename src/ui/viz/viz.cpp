// The visualisation row: per-frame analysis, then explainer, scope and spectrum laid out by width.
#include "ui/viz/viz.h"

#include <algorithm>
#include <bitset>
#include <cmath>

#include "bessel/predict.h"
#include "ui/app/app.h"
#include "ui/style/fonts.h"
#include "ui/viz/fft_mags.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {
namespace {

// The notes the keyboard shows as held: voices the engine still sustains and keys held here.
std::bitset<128> held_notes(const App& app) {
    std::bitset<128> held;
    for (int n = 0; n < 128; ++n)
        if (app.snap.note_held(n)) held.set(static_cast<std::size_t>(n));
    for (std::uint8_t n : app.kb.play.held)
        if (n < 128) held.set(n);
    return held;
}

void analyse(App& app) {
    VizState& v = app.viz;
    v.follow.update(held_notes(app), app.now);
    v.has_signal = has_signal(app.snap.scope);
    if (v.has_signal) {
        fft_mags(app.snap.scope, v.fft);
        smooth_spectrum(v.smoothed, v.fft);
    }
    const double f0 = v.follow.f0();
    std::string key = prediction_key(app.patch, f0, app.sample_rate);
    if (key != v.prediction_key) {
        v.prediction = predict_spectrum(app.patch, f0, app.sample_rate);
        v.prediction_key = std::move(key);
    }
}

}  // namespace

void draw_viz(App& app, float width) {
    analyse(app);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const VizLayout layout = viz_layout(width);
    const float gap = pt(kVizGap);
    float height = 0.f;
    if (layout.stacked) {
        float y = origin.y;
        y += draw_explainer_panel(app, ImVec2(origin.x, y), width) + gap;
        y += draw_scope_panel(app, ImVec2(origin.x, y), width) + gap;
        y += draw_spectrum_panel(app, ImVec2(origin.x, y), width, pt(158.f));
        height = y - origin.y;
    } else {
        const float left = draw_explainer_panel(app, origin, layout.left_width);
        const ImVec2 right(origin.x + layout.left_width + gap, origin.y);
        const float scope = draw_scope_panel(app, right, layout.right_width);
        // The spectrum takes what the explainer column leaves below the scope.
        const float rest = left - scope - gap - spectrum_chrome_height(app, layout.right_width);
        const float plot = std::max(rest, pt(150.f));
        const float spectrum =
            draw_spectrum_panel(app, ImVec2(right.x, right.y + scope + gap), layout.right_width, plot);
        height = std::max(left, scope + gap + spectrum);
    }
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace tessaphon::ui
