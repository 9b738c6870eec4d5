// "WHAT YOU ARE HEARING": the LEARN pill, three waveform rows, the sentence and the formula.
#include <algorithm>
#include <cmath>
#include <string>

#include "bessel/explainer_rows.h"
#include "bessel/explainer_text.h"
#include "ui/frame/frame.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/style/fonts.h"
#include "ui/viz/viz_draw.h"
#include "ui/viz/viz_state.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

float draw_explainer_panel(Frame& app, ImVec2 pos, float width, float plot_height, bool text_beside) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Palette& pal = app.pal;
    const double f0 = app.viz.follow.f0(&app.setup.tuning);
    const double offset = app.viz.follow.offset;

    // Header: a short bar, the heading and, at the right, the LEARN pill.
    const TextStyle pill_style = mono(10.f, 0.06f);
    const ImVec2 pill_text = mono_galley(pill_style, "LEARN");
    const float pill_w = pill_text.x + pt(24.f), pill_h = pill_text.y + pt(14.f);
    const float header_h = std::max(h3_height(), pill_h);
    const float mid = pos.y + header_h * 0.5f;
    dl->AddRectFilled(ImVec2(pos.x, mid - pt(1.5f)), ImVec2(pos.x + pt(16.f), mid + pt(1.5f)), live(pal.text));
    h3_row(dl, ImVec2(pos.x + pt(24.f), mid - (h3_height() - pt(6.f)) * 0.5f), pal, "WHAT YOU ARE HEARING");
    ImGui::SetCursorScreenPos(ImVec2(pos.x + width - pill_w, pos.y));
    if (pill_ex("LEARN", app.lesson.lesson_open, pal.accents[3], pal)) open_lesson_picker(app.lesson);
    app.spot("#lessons", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Five short guided tours: learn FM, AM, the filter and the hoover by playing them");

    float y = pos.y + header_h + pt(11.f);
    // Beside the text the plot takes a little over half the width; above it, all of it.
    const float plot_w = text_beside ? std::floor(width * 0.5f) : width;
    const ImVec2 plot_min(pos.x, y), plot_max(pos.x + plot_w, y + plot_height);
    dl->AddRectFilled(plot_min, plot_max, live(pal.card), pt(8.f));
    dl->AddRect(plot_min, plot_max, live(pal.faint), pt(8.f), 0, pt(1.f));
    ExplainerCache& cache = app.viz.explainer;
    if (cache.rev != app.doc.rev() || cache.f0 != f0) {
        cache.rows = explainer_rows(app.doc.patch(), f0, 0.0);
        cache.segs = ex_text_segments(app.doc.patch(), f0);
        cache.formula = formula_text(app.doc.patch(), f0);
        cache.rev = app.doc.rev();
        cache.f0 = f0;
    }
    const float row_h = (plot_max.y - plot_min.y) / 3.f;
    dl->PushClipRect(plot_min, plot_max, true);
    for (int i = 0; i < 3; ++i) {
        const ImVec2 rmin(plot_min.x, plot_min.y + row_h * static_cast<float>(i));
        draw_row(dl, rmin, ImVec2(plot_max.x, rmin.y + row_h), cache.rows[static_cast<std::size_t>(i)], offset, i, pal,
                 app.viz.scratch);
    }
    dl->PopClipRect();
    if (text_beside) {
        // The sentence fills a box as tall as the plot; a longer one scrolls inside it, so
        // switching modes or patches never moves anything below.
        const float gap = pt(14.f);
        const ImVec2 box(width - plot_w - gap, plot_height);
        ImGui::SetCursorScreenPos(ImVec2(plot_max.x + gap, plot_min.y));
        ImGui::BeginChild("##ex-sentence", box, false, ImGuiWindowFlags_NoBackground);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float text_w = box.x - ImGui::GetStyle().ScrollbarSize;
        const float h = draw_segments(ImGui::GetWindowDrawList(), at, text_w, cache.segs, pal);
        ImGui::Dummy(ImVec2(text_w, h));
        ImGui::EndChild();
        y = plot_max.y + pt(8.f);
    } else {
        y = plot_max.y + pt(10.f);
        // The sentence area keeps room for five lines, so switching modes or patches does not
        // move every panel below it under the pointer.
        const Seg probe[] = {{"A", false, 0}};
        const float five_lines = 5.f * draw_segments(nullptr, ImVec2(0, 0), width, probe, pal);
        y += std::max(draw_segments(dl, ImVec2(pos.x, y), width, cache.segs, pal), five_lines) + pt(8.f);
    }

    // The formula on one line; a long one scrolls sideways.
    const std::string& formula = cache.formula;
    const TextStyle formula_style = mono(10.5f);
    const ImVec2 fs = mono_galley(formula_style, formula);
    const float child_h = fs.y + ImGui::GetStyle().ScrollbarSize + pt(4.f);
    ImGui::SetCursorScreenPos(ImVec2(pos.x, y));
    ImGui::BeginChild("##formula", ImVec2(width, child_h), false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    draw_text(ImGui::GetWindowDrawList(), at, pal.dim, formula_style, formula);
    ImGui::Dummy(fs);
    ImGui::EndChild();
    y += child_h;
    return y - pos.y;
}

}  // namespace tessaphon::ui
