// The algorithm row of the FM panel: RACK / MATRIX views, the algorithm picker and MUTATE.
#include "ui/panels/algo_row.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "graph/graph_edit.h"
#include "ui/frame/frame.h"
#include "ui/panels/rack_views.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/greyed.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// A group heading inside the picker's list, set as toolkit text in the list's own window (drawn
// lettering there took the wrong texture and showed as blocks).
void picker_heading(const Palette& pal, const char* text) {
    ImGui::PushFont(font(Family::mono, 9.f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(pal.dim));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The picker's list; returns the chosen graph.
std::optional<Graph> algo_picker(Frame& app, const Graph& graph) {
    std::optional<Graph> chosen;
    const std::string name = graph_name(graph);
    ImGui::SetNextItemWidth(pt(140.f));
    // The small font is for the closed combo alone; it is popped right after BeginCombo, and the
    // list below pushes its own sizes.
    ImGui::PushFont(font(Family::mono, 10.f));
    const bool open = ImGui::BeginCombo("##studio-algo", name.c_str(), ImGuiComboFlags_HeightLarge);
    ImGui::PopFont();
    app.spot("#algo-picker", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // Dear ImGui wants EndCombo just when BeginCombo returned true, so a shut list leaves here
    // with no choice and skips it.
    if (!open) {
        tooltip("Load a classic or DX7 routing");
        return chosen;
    }
    picker_heading(app.pal, "Classic");
    ImGui::PushFont(font(Family::mono, 11.f));
    char line[24], tag[8];
    for (int n = 1; n <= 6; ++n) {
        const std::string_view classic = classic_name(n);
        // classic_name gives a string_view with no promised terminator, so its length goes in as
        // the precision; snprintf cuts a longer line to the 24-byte buffer.
        std::snprintf(line, sizeof line, "%d %.*s", n, static_cast<int>(classic.size()), classic.data());
        // The tag, such as "c3" or, further down, "d17", is compared with the current graph's to
        // highlight its row; a graph with another tag highlights none.
        std::snprintf(tag, sizeof tag, "c%d", n);
        // A classic routing is built with the current feedback value rounded to a whole number,
        // 43.6 becoming 44; the DX7 ones below take no such value.
        if (ImGui::Selectable(line, graph.tag == tag)) chosen = classic_graph(n, std::llround(app.doc.patch().num(Key::fb)));
    }
    ImGui::PopFont();
    picker_heading(app.pal, "DX7");
    ImGui::PushFont(font(Family::mono, 11.f));
    for (int n = 1; n <= 32; ++n) {
        std::snprintf(line, sizeof line, "DX7 %d", n);
        std::snprintf(tag, sizeof tag, "d%d", n);
        if (ImGui::Selectable(line, graph.tag == tag)) chosen = dx7_graph(n);
    }
    ImGui::PopFont();
    ImGui::EndCombo();
    return chosen;
}

}  // namespace

void set_graph(Frame& app, const Graph& graph) { app.doc.set_graph(graph); }

std::optional<Graph> algo_controls(Frame& app) {
    RackState& rack = app.rack;
    const Graph graph = parse_graph(app.doc.patch().str_(Key::algoGraph));
    std::optional<Graph> edited;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(6.f, 6.f));
    if (pill_ex("RACK", rack.view == RackView::rack, std::nullopt, app.pal)) rack.view = RackView::rack;
    app.spot("#rack-view", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Connect-four routing board");
    ImGui::SameLine();
    if (pill_ex("MATRIX", rack.view == RackView::matrix, std::nullopt, app.pal)) rack.view = RackView::matrix;
    app.spot("#matrix-view", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Routing matrix");
    ImGui::SameLine();
    // The combo is shorter than the pills: centre it on their line.
    const float pill_h = ImGui::GetItemRectSize().y;
    // With a 24-pixel pill and a 20-pixel combo the cursor drops 2 pixels; a combo taller than the
    // pill is not moved up.
    const float combo_h = ImGui::GetFrameHeight();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.f, (pill_h - combo_h) * 0.5f));
    // A challenge that holds the routing fixed greys the picker and MUTATE, as its locked knobs.
    {
        // The guard lives to the closing brace, so it covers the picker and MUTATE but not the
        // view pills above.
        const Greyed greyed(app.doc.locked(Key::algoGraph), kLockedAlpha);
        if (auto chosen = algo_picker(app, graph)) edited = std::move(chosen);
        ImGui::SameLine();
        // Takes back the drop made for the combo, so that MUTATE lines up with RACK and MATRIX.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() - std::max(0.f, (pill_h - combo_h) * 0.5f));
        if (pill_ex("MUTATE", false, std::nullopt, app.pal)) {
            std::mt19937_64 rng{std::random_device{}()};
            edited = mutate(rng);
        }
        tooltip("Randomize the routing");
    }
    ImGui::PopStyleVar();
    return edited;
}

float algo_controls_width() {
    // Must follow the drawing code above: text plus 24 points a pill, 140 for the picker and three
    // gaps of 6, the item spacing algo_controls sets.
    const auto pill = [](std::string_view label) { return mono_galley(mono(10.f, 0.06f), label).x + pt(24.f); };
    return pill("RACK") + pill("MATRIX") + pt(140.f) + pill("MUTATE") + 3.f * pt(6.f);
}

void algo_view(Frame& app, float width, std::optional<Graph> edited) {
    const Graph graph = parse_graph(app.doc.patch().str_(Key::algoGraph));
    // The view is given the stored routing even when the controls chose another, since that one is
    // written at the end of this call.
    std::optional<Graph> view_edit =
        app.rack.view == RackView::rack ? rack_view(app, graph, width) : matrix_view(app, graph, width);
    // An edit from the controls wins over one made in the view in the same frame.
    if (!edited) edited = std::move(view_edit);
    if (edited) set_graph(app, *edited);
}

void algo_row(Frame& app, float width) {
    std::optional<Graph> edited = algo_controls(app);
    ImGui::Dummy(pt(0.f, 8.f));
    algo_view(app, width, std::move(edited));
}

}  // namespace tessaphon::ui
