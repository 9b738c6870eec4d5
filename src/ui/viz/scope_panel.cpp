// "OUTPUT WAVE": the last 1024 samples from the first rising zero crossing.
#include <algorithm>
#include <array>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_geometry.h"

namespace tessaphon::ui {

// Returns the height used, heading included; it is the same with and without a signal, so content
// placed below does not shift when a note starts.
float draw_scope_panel(Frame& app, ImVec2 pos, float width, float plot_height) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Palette& pal = app.pal;
    const float head = h3_row(dl, pos, pal, "OUTPUT WAVE");
    const ImVec2 min(pos.x, pos.y + head), max(pos.x + width, pos.y + head + plot_height);
    const float h = max.y - min.y, cy = min.y + h * 0.5f;
    dl->AddRectFilled(min, max, live(pal.card), pt(8.f));
    dl->AddRect(min, max, live(pal.line), pt(8.f), 0, pt(1.f));
    dl->AddLine(ImVec2(min.x, cy), ImVec2(max.x, cy), live(pal.faint), pt(1.f));
    if (!app.viz.has_signal) {
        draw_text(dl, ImVec2(min.x + pt(8.f), min.y + pt(7.f)), pal.dim, mono(9.f), "play a note to see the wave");
        return max.y - pos.y;
    }
    const auto& s = app.snap.scope;
    const std::size_t trigger = scope_trigger(s);
    std::array<ImVec2, 1024> pts;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        // A late trigger leaves fewer than 1024 samples after it; the missing ones read as 0 and
        // the trace ends on the centre line.
        const float v = trigger + k < s.size() ? s[trigger + k] : 0.f;
        // Dividing by 1023 puts the last point exactly on the right edge. A sample of 1 rises 0.42
        // of the height; the clamp at 1.2 gives 0.504, just past the edge, so an overload runs out
        // of the box and is clipped.
        pts[k] = ImVec2(min.x + width * static_cast<float>(k) / 1023.f, cy - 0.42f * h * std::clamp(v, -1.2f, 1.2f));
    }
    dl->PushClipRect(min, max, true);
    dl->AddPolyline(pts.data(), static_cast<int>(pts.size()), live(pal.accents[3]), 0, pt(1.6f));
    dl->PopClipRect();
    return max.y - pos.y;
}

}  // namespace tessaphon::ui
