// The six operator cells of the FM panel: ratio and level of each, dimmed when idle.
#include <algorithm>
#include <array>

#include "graph/graph.h"
#include "ui/frame/frame.h"
#include "ui/panels/control_table.h"
#include "ui/panels/panels.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/knob.h"

namespace tessaphon::ui {

namespace {

// Draws the operator cells in two rows of three, taking their state from the patch's algorithm
// graph. op_grid parses the graph, finds the active operators and gives each cell a name, a
// carrier mark where due, and two knobs. op_knob looks up a knob by key, draws it and passes a
// changed value to set_param_num. The tables begin with an empty entry so that operator numbers 1
// to 6 index them directly.
constexpr std::array<std::string_view, 7> kRatioKeys = {"", "ratio1", "ratio2", "ratio3", "ratio4", "ratio5", "ratio6"};
constexpr std::array<std::string_view, 7> kLevelKeys = {"", "lvl1", "lvl2", "lvl3", "lvl4", "lvl5", "lvl6"};
constexpr std::array<std::string_view, 7> kOpNames = {"", "OP1", "OP2", "OP3", "OP4", "OP5", "OP6"};

bool carrier(const Graph& g, int n) {
    return std::find(g.carriers.begin(), g.carriers.end(), static_cast<Op>(n)) != g.carriers.end();
}

void op_knob(Frame& app, std::string_view key, bool dimmed, ImU32 accent) {
    const KnobSpec* spec = knob_spec_ext(key);
    // A key without a spec draws no knob and registers no spot.
    if (spec == nullptr) return;
    const KnobResult r = knob_vertical(*spec, app.doc.patch().num(spec->id), app.doc.knob_parked(spec->key), dimmed,
                                       accent, 40.f, 52.f, false, app.pal);
    app.spot(spec->key, r.min, r.max);
    if (r.value) app.set_param_num(spec->key, *r.value, true);
}

}  // namespace

void op_grid(Frame& app, float width) {
    const Graph graph = parse_graph(app.doc.patch().str_(Key::algoGraph));
    const auto active = active_ops(graph);
    const bool am_mode = app.doc.patch().str_(Key::mode) == "am";
    const Palette& pal = app.pal;
    const ImU32 accent = pal.accents[1];
    const float gap = pt(6.f);
    // Cells share the width left by two gaps but stay at least 96 points wide, so a narrow panel
    // is overrun: 264 points would give 84 each, yet each gets 96.
    const float cell_w = std::max((width - 2.f * gap) / 3.f, pt(96.f));
    const TextStyle label = mono(8.5f, 0.14f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float y = start.y;
    for (int row = 0; row < 2; ++row) {
        float row_h = 0.f;
        for (int col = 0; col < 3; ++col) {
            const int n = row * 3 + col + 1;
            const bool on = active[static_cast<std::size_t>(n)];
            const ImVec2 cell(start.x + static_cast<float>(col) * (cell_w + gap), y);
            ImDrawListSplitter& splitter = frame_splitter();
            // The background's height is known only after the knobs are placed. The contents
            // therefore go to channel 1 first and the background to channel 0 later, and the merge
            // puts channel 0 underneath.
            splitter.Split(dl, 2);
            splitter.SetCurrentChannel(dl, 1);
            const ImVec2 ls = mono_galley(label, kOpNames[static_cast<std::size_t>(n)]);
            draw_text(dl, ImVec2(cell.x + pt(10.f), cell.y + pt(8.f)), on ? pal.text : pal.dim, label,
                      kOpNames[static_cast<std::size_t>(n)]);
            if (on && carrier(graph, n))
                draw_text(dl, ImVec2(cell.x + pt(10.f) + ls.x + pt(6.f), cell.y + pt(8.f)), pal.accents[0], mono(7.5f, 0.1f),
                          "CARRIER");
            const float knobs_w = pt(52.f) * 2.f + pt(8.f);
            const float kx = cell.x + std::max((cell_w - knobs_w) * 0.5f, pt(2.f));
            const float ky = cell.y + pt(8.f) + ls.y + pt(4.f);
            ImGui::PushID(n);
            ImGui::SetCursorScreenPos(ImVec2(kx, ky));
            op_knob(app, kRatioKeys[static_cast<std::size_t>(n)], !on, accent);
            // Read before the level knob is made, since that replaces ImGui's last item rectangle.
            const float knob_bottom = ImGui::GetItemRectMax().y;
            ImGui::SetCursorScreenPos(ImVec2(kx + pt(60.f), ky));
            // In AM mode the level knob is also dimmed for an active operator that is not a
            // carrier; its ratio knob is not.
            op_knob(app, kLevelKeys[static_cast<std::size_t>(n)], !on || (am_mode && !carrier(graph, n)), accent);
            ImGui::PopID();
            const float cell_h = std::max(knob_bottom, ImGui::GetItemRectMax().y) + pt(6.f) - cell.y;
            splitter.SetCurrentChannel(dl, 0);
            dl->AddRectFilled(cell, ImVec2(cell.x + cell_w, cell.y + cell_h), live(on ? pal.card : pal.faint), pt(10.f));
            dl->AddRect(cell, ImVec2(cell.x + cell_w, cell.y + cell_h), live(pal.line), pt(10.f), 0, pt(1.f));
            splitter.Merge(dl);
            row_h = std::max(row_h, cell_h);
        }
        // The gap follows only the first row, so y ends at the bottom of the grid and gives the
        // exact height reserved below.
        y += row_h + (row == 0 ? gap : 0.f);
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, y - start.y));
}

}  // namespace tessaphon::ui
