// The routing matrix: rows modulate columns, the diagonal is self-feedback, OUT makes carriers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "bessel/explainer_model.h"
#include "graph/graph_edit.h"
#include "ui/frame/frame.h"
#include "ui/panels/loop_depth.h"
#include "ui/panels/rack_geometry.h"
#include "ui/panels/rack_views.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {
namespace {

// Spot names "#mx-R-C" (C = 7 for OUT), kept for the whole run.
std::string_view cell_spot(std::size_t row, std::size_t col) {
    // Rows and columns count from 0 here but from 1 in the names: row 1, column 6 reads names[13],
    // which is "#mx-2-7".
    static const std::array<std::string, 42> names = [] {
        std::array<std::string, 42> out;
        for (std::size_t r = 0; r < 6; ++r) {
            for (std::size_t c = 0; c < 7; ++c) out[r * 7 + c] = "#mx-" + std::to_string(r + 1) + "-" + std::to_string(c + 1);
        }
        return out;
    }();
    return names[row * 7 + col];
}

// True only for a loop made of this one operator; a longer loop passing through it does not count.
// Operators count from 1 and rows from 0, hence the + 1.
bool self_loop_on(const Graph& g, std::size_t row) {
    for (const Loop& loop : g.loops) {
        if (loop.ops.size() == 1 && loop.ops[0] == row + 1) return true;
    }
    return false;
}

// One chip a loop ("4>2>4 40%"), each a depth control like the rack's badges; the row keeps its
// height without loops, so a routing edit moves nothing below it.
void loop_depth_row(Frame& app, const Graph& graph, float width) {
    const Palette& pal = app.pal;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float h = pt(20.f);
    const TextStyle caption = mono(8.5f, 0.14f), chip = mono(9.f);
    const ImVec2 cs = mono_galley(caption, "LOOPS");
    draw_text(dl, ImVec2(row.x, row.y + (h - cs.y) * 0.5f), pal.dim, caption, "LOOPS");
    float x = row.x + cs.x + pt(8.f);
    if (graph.loops.empty()) {
        const ImVec2 ns = mono_galley(chip, "none: click the diagonal or close a chain");
        draw_text(dl, ImVec2(x, row.y + (h - ns.y) * 0.5f), pal.dim, chip, "none: click the diagonal or close a chain");
    }
    char text[32];
    for (std::size_t i = 0; i < graph.loops.size(); ++i) {
        const Loop& loop = graph.loops[i];
        int n = 0;
        // Operators {4, 2} at depth 40 write "4>2>" here, and the print below closes the chain
        // with "4 40%". Stopping once n reaches 20 leaves room in the 32 bytes for that ending.
        // The loop must hold at least one operator, because front() is read without a check.
        for (std::size_t k = 0; k < loop.ops.size() && n < 20; ++k)
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%d>", static_cast<int>(loop.ops[k]));
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%d %d%%", static_cast<int>(loop.ops.front()),
                      loop.depth);
        const ImVec2 ts = mono_galley(chip, text);
        const ImVec2 a(x, row.y), b(x + ts.x + pt(12.f), row.y + h);
        // A chip that would cross the right edge ends the row before its control is registered, so
        // that loop and those after it get neither a chip nor a drag area here.
        if (b.x > row.x + width) break;
        // Called before the drawing because its hover result picks the fill. It puts the layout
        // cursor back afterwards, so chips are placed by x alone.
        const bool hovered = loop_depth_control(app, i, loop.depth, a, b);
        dl->AddRectFilled(a, b, live(fade(pal.accents[2], hovered ? 0.3f : 0.16f)), pt(6.f));
        dl->AddRect(a, b, live(pal.accents[2]), pt(6.f), 0, pt(1.f));
        draw_text(dl, ImVec2(a.x + pt(6.f), a.y + (h - ts.y) * 0.5f), pal.text, chip, text);
        x = b.x + pt(6.f);
    }
    // The chips leave the layout cursor where it was, so the row claims its space here as one item
    // of fixed height, with or without loops.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(std::max(width, 1.f), h));
    ImGui::Dummy(pt(0.f, 4.f));
}

}  // namespace

// Draws the passed graph as it stands and never changes it. A click's result from
// matrix_click_edit goes back to the caller, so the frame of the click still shows the old
// routing; without a click the optional comes back empty.
std::optional<Graph> matrix_view(Frame& app, const Graph& graph, float width) {
    const Palette& pal = app.pal;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Positions below are in points from the matrix's top left corner; this scales them and adds
    // the screen origin.
    auto at = [&](float x, float y) { return ImVec2(origin.x + pt(x), origin.y + pt(y)); };
    std::optional<Graph> edited;
    ImGui::PushID("matrix");

    const TextStyle header = mono(9.f);
    static constexpr std::array<std::string_view, 7> kCols = {"1", "2", "3", "4", "5", "6", "OUT"};
    for (std::size_t c = 0; c < 7; ++c) {
        const ImVec2 ts = mono_galley(header, kCols[c]);
        // Columns repeat every 34 points after a 20 point margin, and 15 is half a 30 point cell,
        // so OUT (c = 6) is centred at 20 + 204 + 15 = 239. The captions line up only while these
        // numbers agree with matrix_cell_min.
        const ImVec2 centre = at(20.f + 34.f * static_cast<float>(c) + 15.f, 9.f);
        draw_text(dl, ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), pal.dim, header, kCols[c]);
    }
    for (std::size_t r = 0; r < 6; ++r) {
        const ImVec2 ts = mono_galley(header, kCols[r]);
        // Same pitch downwards, below an 18 point header: the first row is centred at 33 and the
        // last at 203.
        const ImVec2 centre = at(10.f, 18.f + 34.f * static_cast<float>(r) + 15.f);
        draw_text(dl, ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), pal.dim, header, kCols[r]);
    }

    for (std::size_t r = 0; r < 6; ++r) {
        for (std::size_t c = 0; c < 7; ++c) {
            const Pt min = matrix_cell_min(r, c);
            ImGui::SetCursorScreenPos(at(min.x, min.y));
            // All cells use the label "cell", so the pushed number is what keeps their IDs apart.
            ImGui::PushID(static_cast<int>(r * 7 + c));
            const ItemState cell = interactive_item(ImGui::GetID("cell"), pt(30.f, 30.f));
            ImGui::PopID();
            if (cell.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            app.spot(cell_spot(r, c), cell.min, cell.max);
            // Once one cell has produced an edit, later clicks in the same frame are ignored, so
            // two edits never compete for the return value.
            if (!edited && cell.clicked) {
                const int op = static_cast<int>(r) + 1;
                // The diagonal is checked as a self-loop and the other routing cells as a route,
                // while OUT is never refused. The answer only decides whether the status message
                // appears; matrix_click_edit runs either way.
                const bool refused = c == r ? self_loop_needs_fifth_loop(graph, op)
                                            : c != kMatrixOut && route_needs_fifth_loop(graph, op, static_cast<int>(c) + 1);
                if (refused) app.set_status(kFifthLoopRefused, false);
                edited = matrix_click_edit(graph, r, c);
            }

            const ImU32 fill = matrix_loop_cell(graph, r, c) ? fade(pal.accents[2], 0.3f) : pal.card;
            dl->AddRectFilled(cell.min, cell.max, live(fill), pt(6.f));
            dl->AddRect(cell.min, cell.max, live(pal.faint), pt(6.f), 0, pt(1.f));
            const ImVec2 centre((cell.min.x + cell.max.x) * 0.5f, (cell.min.y + cell.max.y) * 0.5f);
            const Op from = static_cast<Op>(r + 1);
            if (c == kMatrixOut) {
                if (graph.carriers.contains(from)) dl->AddCircleFilled(centre, pt(7.2f), live(pal.accents[0]), 24);
            } else if (c == r) {
                if (self_loop_on(graph, r)) {
                    dl->AddCircle(centre, pt(6.6f), live(pal.accents[2]), 24, pt(2.f));
                } else {
                    dl->AddCircle(centre, pt(3.f), live(pal.line), 16, pt(1.f));
                }
            } else if (graph.edges.contains(Edge{from, static_cast<Op>(c + 1)})) {
                dl->AddCircleFilled(centre, pt(7.2f), live(pal.accents[1]), 24);
                // How much this wire modulates: the modulator's index, inside the dot.
                char text[8];
                // The index belongs to the row's operator, so every wire leaving the same
                // modulator shows the same number.
                const double idx = tessaphon::op_idx(app.doc.patch(), from);
                // From 9.95 the decimal is dropped to keep the text narrow enough for the dot:
                // 9.96 prints as "10" instead of "10.0", while 9.9 keeps its decimal.
                std::snprintf(text, sizeof text, idx >= 9.95 ? "%.0f" : "%.1f", idx);
                const TextStyle small = mono(7.f);
                const ImVec2 ts = mono_galley(small, text);
                draw_text(dl, ImVec2(centre.x - ts.x * 0.5f, centre.y - ts.y * 0.5f), pal.card, small, text);
            }
        }
    }
    // The cells moved the cursor about, so it returns to the origin and one item reserves the
    // whole grid; the loop row then starts below it.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(pt(kMatrixWidth, kMatrixHeight));
    loop_depth_row(app, graph, width);
    wrapped_item(sans(10.5f), pal.dim,
                 "Rows modulate columns. Click a cell to route, the diagonal for self-feedback, the OUT column to "
                 "toggle a carrier.",
                 width);
    ImGui::PopID();
    return edited;
}

}  // namespace tessaphon::ui
