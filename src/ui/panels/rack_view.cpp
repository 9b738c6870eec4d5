// The rack: operators stacked on their carriers in columns, wired by dragging.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "bessel/explainer_model.h"
#include "graph/graph_edit.h"
#include "graph/rack_layout.h"
#include "ui/frame/frame.h"
#include "ui/panels/loop_depth.h"
#include "ui/panels/rack_geometry.h"
#include "ui/panels/rack_views.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {
namespace {

// Turns board points into screen pixels; points below is its inverse, used to hit-test the pointer
// in the same units as the geometry.
ImVec2 px(ImVec2 origin, Pt p) { return ImVec2(origin.x + pt(p.x), origin.y + pt(p.y)); }
Pt points(ImVec2 origin, ImVec2 p) { return Pt{(p.x - origin.x) / ui_scale(), (p.y - origin.y) / ui_scale()}; }

bool in_loop(const Graph& g, Op op) {
    return std::any_of(g.loops.begin(), g.loops.end(), [op](const Loop& l) { return l.ops.contains(op); });
}

// A dashed line from a to b (pixels): dashes and gaps in points.
void dashed(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 col, float width, float dash, float gap) {
    const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length < 1.f) return;
    const float ux = dx / length, uy = dy / length;
    // The last dash is cut at the end of the line: with dashes of 6 and gaps of 4, a line of 25
    // points gets 0 to 6, 10 to 16 and 20 to 25.
    for (float s = 0.f; s < length; s += pt(dash + gap)) {
        const float e = std::min(s + pt(dash), length);
        dl->AddLine(ImVec2(a.x + ux * s, a.y + uy * s), ImVec2(a.x + ux * e, a.y + uy * e), col, pt(width));
    }
}

struct Placed {
    Op op;
    Pt centre;  // points, relative to the board's top left
};

}  // namespace

// Takes pixels, but rack_wire has margins and a head size fixed in points, so everything is
// divided by the scale and multiplied back. Nodes too close together for a wire draw nothing.
void rack_arrow(ImDrawList* dl, ImU32 colour, ImVec2 from, ImVec2 to, float node) {
    const float s = ui_scale();
    const auto wire = rack_wire(Pt{from.x / s, from.y / s}, Pt{to.x / s, to.y / s}, node / s);
    if (!wire) return;
    auto p = [s](Pt q) { return ImVec2(q.x * s, q.y * s); };
    dl->AddLine(p(wire->start), p(wire->tip), live(colour), pt(1.6f));
    dl->AddTriangleFilled(p(wire->head[0]), p(wire->head[1]), p(wire->head[2]), live(colour));
}

// Draws one half of a loop per call, either the line or the badge, so that rack_view can put nodes
// between the two. Both calls need the same ends, node size and lane, or the badge leaves its
// line.
void rack_feedback(ImDrawList* dl, const Palette& pal, int depth, ImVec2 from, ImVec2 to, float node,
                   std::size_t lane, bool badge_only) {
    const float s = ui_scale();
    const FeedbackShape shape =
        rack_feedback_shape(Pt{from.x / s, from.y / s}, Pt{to.x / s, to.y / s}, node / s, lane);
    std::array<ImVec2, 25> line{};
    for (std::size_t i = 0; i < shape.count; ++i) line[i] = ImVec2(shape.points[i].x * s, shape.points[i].y * s);
    if (!badge_only) {
        dl->AddPolyline(line.data(), static_cast<int>(shape.count), live(pal.accents[2]), 0, pt(1.6f));
        if (!shape.circle && shape.count >= 2) {
            // An arrow head where the return line enters the loop's first operator.
            const ImVec2 tip = line[shape.count - 1], prev = line[shape.count - 2];
            // The lower bound keeps the division defined if the last segment has no length.
            const float dx = tip.x - prev.x, dy = tip.y - prev.y, len = std::max(std::hypot(dx, dy), 1e-3f);
            const float ux = dx / len, uy = dy / len, a = pt(5.f);
            dl->AddTriangleFilled(tip, ImVec2(tip.x - ux * a - uy * a * 0.6f, tip.y - uy * a + ux * a * 0.6f),
                                  ImVec2(tip.x - ux * a + uy * a * 0.6f, tip.y - uy * a - ux * a * 0.6f),
                                  live(pal.accents[2]));
        }
        return;
    }
    const std::string text = std::to_string(std::clamp(depth, 0, 100)) + "%";
    const TextStyle style = mono(8.f);
    const ImVec2 ts = mono_galley(style, text);
    const ImVec2 c(shape.badge.x * s, shape.badge.y * s);
    const ImVec2 half(ts.x * 0.5f + pt(4.f), ts.y * 0.5f + pt(2.f));
    dl->AddRectFilled(ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y), live(pal.accents[2]),
                      pt(4.f));
    draw_text(dl, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), pal.bg, style, text);
}

// Handles input first and then draws the graph it was given, so an edit is not visible in this
// call: the caller gets the changed graph back, or nullopt if nothing changed. A wire drag lasts
// over several frames and is therefore kept in app.rack.
std::optional<Graph> rack_view(Frame& app, const Graph& graph, float width) {
    const Palette& pal = app.pal;
    RackState& rack = app.rack;
    const RackLayout layout = rack_layout(graph);
    const std::size_t cols = layout.shown_cols, rows = layout.shown_rows;
    const float grid_w = static_cast<float>(cols) * kRackCell, grid_h = static_cast<float>(rows) * kRackCell;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float area_w = std::max(width, pt(grid_w));
    const float area_h = pt(grid_h + kRackOutGap + kRackOutHeight);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    std::optional<Graph> edited;
    ImGui::PushID("rack");

    FixedList<Placed, kOpCount> placed;
    for (const RackCell& cell : layout.cells) placed.push_back(Placed{cell.op, rack_node_centre(cell.column, cell.row, rows)});
    // An operator without a cell on the board has no centre, so wires, loops and the drag line
    // check the result before they use it.
    auto centre_of = [&](Op op) -> std::optional<Pt> {
        for (const Placed& p : placed) {
            if (p.op == op) return p.centre;
        }
        return std::nullopt;
    };
    // The OUTPUT bar lies below the grid and is as wide as it. With three rows the grid ends at
    // 126, so the bar runs from 136 to 160 points.
    const Pt out_min{0.f, grid_h + kRackOutGap}, out_max{grid_w, grid_h + kRackOutGap + kRackOutHeight};

    // Interaction first: depth badges before nodes (a badge drawn over a node wins the pointer),
    // nodes before columns (a node wins over its column).
    std::optional<std::size_t> badge_hovered;
    {
        // Measured with the widest depth text, so the area to grab keeps its size while the number
        // changes during a drag.
        const ImVec2 ts = mono_galley(mono(8.f), "100%");
        const ImVec2 half(ts.x * 0.5f + pt(4.f), ts.y * 0.5f + pt(2.f));
        for (std::size_t i = 0; i < graph.loops.size(); ++i) {
            const Loop& loop = graph.loops[i];
            const auto last = centre_of(loop.ops.back()), first = centre_of(loop.ops.front());
            if (!last || !first) continue;
            // Uses the loop's index as the lane, just as the drawing does, so that the grab area
            // lies on the drawn badge.
            const ImVec2 c = px(origin, rack_feedback_shape(*last, *first, kRackNode, i).badge);
            if (loop_depth_control(app, i, loop.depth, ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y)))
                badge_hovered = i;
        }
    }
    for (const Placed& p : placed) {
        ImGui::SetCursorScreenPos(px(origin, Pt{p.centre.x - kRackNode / 2.f, p.centre.y - kRackNode / 2.f}));
        // All nodes use the same item name, so the operator number is pushed to give each its own
        // ID.
        ImGui::PushID(p.op);
        const ItemState node = interactive_item(ImGui::GetID("rack_node"), pt(kRackNode, kRackNode));
        if (node.hovered || node.held) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // Indexed directly by operator number, 1 to 6, hence the blank entry at 0.
        static constexpr std::array<std::string_view, 7> kSpots = {"", "#rack-1", "#rack-2", "#rack-3",
                                                                   "#rack-4", "#rack-5", "#rack-6"};
        app.spot(kSpots[p.op], node.min, node.max);
        // Pressing the node starts the drag, and the release is handled after this loop, once the
        // button is up.
        if (ImGui::IsItemActivated()) rack.drag = p.op;
        // The first edit of a frame wins: a later gesture is looked at only while no edit exists,
        // because each one starts from the unchanged graph.
        if (!edited && node.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) edited = remove_op(graph, p.op);
        ImGui::PopID();
    }
    // Looks at the button rather than at the node item, so a release anywhere ends the drag. The
    // drag is cleared before the targets are tested, so dropping on empty space ends it without an
    // edit.
    if (rack.drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        const int dragged = *rack.drag;
        rack.drag.reset();
        const Pt m = points(origin, ImGui::GetIO().MousePos);
        if (m.x >= out_min.x && m.x < out_max.x && m.y >= out_min.y && m.y < out_max.y) {
            edited = toggle_carrier(graph, dragged);
        } else {
            for (const Placed& p : placed) {
                // The dragged operator is skipped, so a plain click on a node changes nothing.
                // Node squares are 34 points wide in cells of 42 and do not overlap, so the first
                // match is the only one.
                if (p.op == dragged || std::fabs(m.x - p.centre.x) > kRackNode / 2.f ||
                    std::fabs(m.y - p.centre.y) > kRackNode / 2.f)
                    continue;
                // Follows the two branches of rack_drop_edit: where a chain exists the drop would
                // add a loop, and otherwise route is asked whether it would need one. Only the
                // message is set here; the edit still runs in both cases.
                if (graph.loops.full() && graph.reaches(dragged, p.op) && graph.path(dragged, p.op))
                    app.set_status(kFifthLoopRefused, false);  // the edit below leaves the loops as they are
                else if (route_needs_fifth_loop(graph, dragged, p.op))
                    app.set_status(kFifthLoopRefused, false);
                edited = rack_drop_edit(graph, dragged, p.op);
                break;
            }
        }
    }
    for (std::size_t c = 0; c < cols; ++c) {
        ImGui::SetCursorScreenPos(px(origin, Pt{static_cast<float>(c) * kRackCell, 0.f}));
        ImGui::PushID(static_cast<int>(c));
        const ItemState column = interactive_item(ImGui::GetID("rack_col"), pt(kRackCell, grid_h));
        // The column area covers its nodes as well, so it is submitted after them and takes a
        // double-click only if nothing else has made an edit.
        if (!edited && column.double_clicked) edited = drop_in_column(graph, c);
        ImGui::PopID();
    }

    // Drawing, back to front: slots, wires, stems, loops, nodes, OUTPUT, drag line.
    for (std::size_t c = 0; c < cols; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            const Pt centre = rack_node_centre(c, r, rows);
            const ImVec2 a = px(origin, Pt{centre.x - kRackNode / 2.f, centre.y - kRackNode / 2.f});
            const ImVec2 b = px(origin, Pt{centre.x + kRackNode / 2.f, centre.y + kRackNode / 2.f});
            dl->AddRectFilled(a, b, live(pal.card), pt(8.f));
            dl->AddRect(a, b, live(pal.faint), pt(8.f), 0, pt(1.f));
        }
    }
    for (const Edge& e : graph.edges) {
        const auto from = centre_of(e.from), to = centre_of(e.to);
        if (from && to) rack_arrow(dl, pal.accents[1], px(origin, *from), px(origin, *to), pt(kRackNode));
    }
    for (const Placed& p : placed) {
        if (!graph.carriers.contains(p.op)) continue;
        // The stem runs straight down from the node's lower edge to the OUTPUT bar. Nodes are
        // filled later, so it disappears behind any that sit lower in the same column.
        dl->AddLine(px(origin, Pt{p.centre.x, p.centre.y + kRackNode / 2.f}), px(origin, Pt{p.centre.x, out_min.y}),
                    live(pal.accents[3]), pt(2.f));
    }
    // Called twice, with lines before the nodes and badges after them; passing the loop index as
    // the lane both times keeps the two together.
    auto draw_loops = [&](bool badges) {
        for (std::size_t i = 0; i < graph.loops.size(); ++i) {
            const Loop& loop = graph.loops[i];
            const auto last = centre_of(loop.ops.back()), first = centre_of(loop.ops.front());
            if (last && first)
                rack_feedback(dl, pal, loop.depth, px(origin, *last), px(origin, *first), pt(kRackNode), i, badges);
        }
    };
    draw_loops(false);
    const TextStyle number = mono(13.f);
    for (const Placed& p : placed) {
        const ImVec2 a = px(origin, Pt{p.centre.x - kRackNode / 2.f, p.centre.y - kRackNode / 2.f});
        const ImVec2 b = px(origin, Pt{p.centre.x + kRackNode / 2.f, p.centre.y + kRackNode / 2.f});
        if (in_loop(graph, p.op)) {
            // Drawn 2 points outside the node and before its fill, so a loop member shows a ring
            // around its square.
            dl->AddRect(ImVec2(a.x - pt(2.f), a.y - pt(2.f)), ImVec2(b.x + pt(2.f), b.y + pt(2.f)), live(pal.accents[2]),
                        pt(8.f), 0, pt(2.f));
        }
        dl->AddRectFilled(a, b, live(graph.carriers.contains(p.op) ? pal.accents[0] : pal.accents[1]), pt(8.f));
        // One digit is enough because operators run from 1 to 6; the second byte ends the string.
        const char label[2] = {static_cast<char>('0' + p.op), '\0'};
        const ImVec2 ts = mono_galley(number, label);
        const ImVec2 c = px(origin, p.centre);
        draw_text(dl, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), pal.card, number, label);
    }
    // Badges in front of every node, so no depth hides under an operator; each wire's amount
    // (the index its modulator adds, 13 x level^2) beside its source node.
    draw_loops(true);
    if (badge_hovered) {
        const Loop& loop = graph.loops[*badge_hovered];
        if (const auto last = centre_of(loop.ops.back()), first = centre_of(loop.ops.front()); last && first) {
            const ImVec2 ts = mono_galley(mono(8.f), "100%");
            const ImVec2 c = px(origin, rack_feedback_shape(*last, *first, kRackNode, *badge_hovered).badge);
            // The padding is 2 points larger than that of the grab area on each side, so the
            // outline surrounds the badge instead of covering its edge.
            const ImVec2 half(ts.x * 0.5f + pt(6.f), ts.y * 0.5f + pt(4.f));
            dl->AddRect(ImVec2(c.x - half.x, c.y - half.y), ImVec2(c.x + half.x, c.y + half.y), live(pal.accents[2]),
                        pt(5.f), 0, pt(1.5f));
        }
    }
    {
        const TextStyle amount = mono(7.5f);
        for (const Placed& p : placed) {
            bool modulates = false;
            // An edge counts only if its target has a place on the board, which matches the wires
            // drawn above. An operator that modulates nothing shown gets no amount.
            for (const Edge& e : graph.edges) modulates = modulates || (e.from == p.op && centre_of(e.to));
            if (!modulates) continue;
            char text[16];
            std::snprintf(text, sizeof text, "I%.1f", tessaphon::op_idx(app.doc.patch(), p.op));
            // The text is centred 6 points above the node's lower edge, below the operator number.
            const ImVec2 c = px(origin, Pt{p.centre.x, p.centre.y + kRackNode / 2.f - 6.f});
            const ImVec2 ts = mono_galley(amount, text);
            draw_text(dl, ImVec2(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f), pal.card, amount, text);
        }
    }
    const ImVec2 oa = px(origin, out_min), ob = px(origin, out_max);
    dl->AddRectFilled(oa, ob, live(fade(pal.accents[3], 0.16f)), pt(8.f));
    dl->AddRect(oa, ob, live(pal.accents[3]), pt(8.f), 0, pt(1.f));
    {
        const TextStyle style = mono(9.f, 0.1f);
        const ImVec2 ts = mono_galley(style, "OUTPUT");
        draw_text(dl, ImVec2((oa.x + ob.x - ts.x) * 0.5f, (oa.y + ob.y - ts.y) * 0.5f), pal.accents[3], style, "OUTPUT");
        ImGui::SetCursorScreenPos(oa);
        ImGui::PushID("rack_out");
        // This item only takes up the space; a drop on OUTPUT is recognised above by comparing the
        // pointer with out_min and out_max.
        ImGui::Dummy(ImVec2(ob.x - oa.x, ob.y - oa.y));
        ImGui::PopID();
        app.spot("#rack-out", oa, ob);
    }
    if (rack.drag) {
        // The line is skipped if the operator no longer has a place on the board or ImGui has no
        // pointer position.
        if (const auto from = centre_of(static_cast<Op>(*rack.drag)); from && ImGui::IsMousePosValid()) {
            dashed(dl, px(origin, *from), ImGui::GetIO().MousePos, live(pal.accents[0]), 2.f, 6.f, 4.f);
        }
    }
    // The items above moved the cursor about, so it returns to the origin and one item claims the
    // whole rack; the rows below then start under the OUTPUT bar.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(area_w, area_h));

    // Idle operators and the help line.
    ImGui::Dummy(pt(0.f, 8.f));
    {
        const ImVec2 row = ImGui::GetCursorScreenPos();
        const TextStyle off_style = mono(8.5f, 0.14f);
        const ImVec2 off = mono_galley(off_style, "OFF");
        draw_text(dl, ImVec2(row.x, row.y + (pt(20.f) - off.y) * 0.5f), pal.dim, off_style, "OFF");
        float x = row.x + off.x + pt(8.f);
        if (layout.loose.empty()) {
            const TextStyle none = mono(9.f);
            const ImVec2 ns = mono_galley(none, "none");
            draw_text(dl, ImVec2(x, row.y + (pt(20.f) - ns.y) * 0.5f), pal.dim, none, "none");
        }
        const TextStyle idle = mono(11.f);
        for (Op op : layout.loose) {
            const ImVec2 a(x, row.y), b(x + pt(22.f), row.y + pt(20.f));
            dl->AddRectFilled(a, b, live(pal.card), pt(6.f));
            dl->AddRect(a, b, live(pal.line), pt(6.f), 0, pt(1.f));
            const char label[2] = {static_cast<char>('0' + op), '\0'};
            const ImVec2 ts = mono_galley(idle, label);
            draw_text(dl, ImVec2((a.x + b.x - ts.x) * 0.5f, (a.y + b.y - ts.y) * 0.5f), pal.dim, idle, label);
            // Each chip takes 22 points plus a gap of 6, and x ends up as the width claimed for
            // the row.
            x += pt(22.f + 6.f);
        }
        ImGui::Dummy(ImVec2(std::max(x - row.x, 1.f), pt(20.f)));
    }
    ImGui::Dummy(pt(0.f, 6.f));
    static constexpr std::string_view kWireHelp =
        "Drag between operators to wire them, drag to OUTPUT for a carrier, right-click to remove.";
    std::string_view help = kWireHelp;
    // Declared outside the branch because help may point into it and is still read after the
    // branch ends.
    char buf[160];
    if (!layout.loose.empty()) {
        const int n = std::snprintf(buf, sizeof buf, "Double-click a column to drop OP %d. %.*s",
                                    static_cast<int>(layout.loose[0]), static_cast<int>(kWireHelp.size()),
                                    kWireHelp.data());
        // snprintf returns the length the full text would have had, or a negative value on
        // failure. Clamping to 0 to 159 keeps the view inside the buffer and leaves out the
        // terminating zero.
        help = std::string_view(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
    }
    wrapped_item(sans(10.5f), pal.dim, help, width);
    // Closes the ID scope opened at the top; a return added in between would have to pop it as
    // well.
    ImGui::PopID();
    return edited;
}

}  // namespace tessaphon::ui
