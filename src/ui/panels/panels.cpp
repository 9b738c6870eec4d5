// Tab strip, panel grid, one panel, and the controls of a section drawn from the control table.
#include "ui/panels/panels.h"

#include <algorithm>
#include <array>

#include <imgui_internal.h>

#include "ui/frame/frame.h"
#include "ui/panels/algo_row.h"
#include "ui/panels/captions.h"
#include "ui/panels/rack_geometry.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/card.h"
#include "ui/widgets/greyed.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

namespace {

// The position of a name is the value stored in app.tab, which draw_panels hands to tab_panels, so
// the order here has to match the tab numbers used there.
constexpr std::array<std::string_view, 3> kTabs = {"SOUND", "SHAPE", "SPACE"};
// From this inner width (points) the FM panel sets its routing beside its operators.
constexpr float kFmWideInner = 560.f;

void vspace(float points) { ImGui::Dummy(ImVec2(0.f, pt(points))); }

// Each of the two sections is off in exactly the mode named after the other one; any other mode
// string leaves both on, and other sections are not affected.
bool panel_off(const Frame& app, std::string_view section) {
    const std::string& mode = app.doc.patch().str_(Key::mode);
    return (section == "fm" && mode == "am") || (section == "am" && mode == "fm");
}

// Whether a row of the "am" section is shown for the current rate mode.
bool shown_in_flow(const Frame& app, const KnobSpec& spec) {
    // These two rows replace each other: with amTrack at "hz" the rate knob shows, with any other
    // value the ratio knob does, so one of them is visible and never both.
    if (spec.key == "amRateHz") return app.doc.patch().str_(Key::amTrack) == "hz";
    if (spec.key == "amRatio") return app.doc.patch().str_(Key::amTrack) != "hz";
    return true;
}

// The selected segment is looked up from the patch on each call, so nothing is remembered here: a
// click writes the option's value into the document and a later draw reads it back.
void choice_item(Frame& app, const KnobSpec& spec, float width) {
    text_item(mono(8.5f, 0.12f), app.pal.dim, spec.label);
    vspace(6.f);
    const auto current = app.doc.patch().get(spec.id);
    const auto selected = current ? option_index(spec, *current) : std::nullopt;
    // A choice a challenge holds fixed is greyed like its locked knobs and takes no click.
    const bool locked = app.doc.locked(spec.key);
    std::optional<std::size_t> clicked;
    {
        // The block bounds the greying to this row, and the rectangle for app.spot has to be read
        // straight after seg, because ImGui reports the item submitted last.
        const Greyed greyed(locked, kLockedAlpha);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        clicked = seg(spec.key, spec.option_labels, selected, locked, app.pal, width);
        app.spot(spec.key, at, ImGui::GetItemRectMax());
    }
    if (clicked && !locked) app.doc.set_val(spec.key, spec.options[*clicked]);
}

// Flows the continuous rows of [first, last) from left to right at absolute positions. Skipped
// rows take no space, and each line is as tall as its tallest knob.
void knob_group(Frame& app, std::span<const KnobSpec> rows, std::size_t first, std::size_t last, ImU32 accent,
                float width, bool compact) {
    const float gap_x = pt(10.f), gap_y = pt(12.f);
    const float left = ImGui::GetCursorScreenPos().x;
    float x = left;
    float y = ImGui::GetCursorScreenPos().y;
    float line_h = 0.f;
    for (std::size_t i = first; i < last; ++i) {
        const KnobSpec& spec = rows[i];
        if (!spec.is_continuous() || !shown_in_flow(app, spec)) continue;
        const bool small = compact || spec.compact;
        const float dial = small ? 40.f : 52.f, column = small ? 52.f : 64.f;
        const double value = app.doc.patch().num(spec.id);
        const float w = knob_vertical_width(spec, value, dial, column, false);
        // The test x > left lets the first knob of a line stand even if it is wider than the line,
        // so no empty line is made. With knobs 64 points wide and a width of 200, they start at 0
        // and 74; a third would end at 148 + 64 = 212, so it wraps.
        if (x > left && x + w > left + width) {
            x = left;
            y += line_h + gap_y;
            line_h = 0.f;
        }
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        const KnobResult r =
            knob_vertical(spec, value, app.doc.knob_parked(spec.key), false, accent, dial, column, false, app.pal);
        app.spot(spec.key, r.min, r.max);
        if (r.value) app.set_param_num(spec.key, *r.value, true);
        // The next position follows from the rectangle the knob really took, not from the width
        // estimated before drawing.
        x = r.max.x + gap_x;
        line_h = std::max(line_h, r.max.y - r.min.y);
    }
    // The knobs were placed by hand, so the cursor returns to the top of the last line and an item
    // of that line's height is submitted; what follows then starts below the group.
    ImGui::SetCursorScreenPos(ImVec2(left, y));
    ImGui::Dummy(ImVec2(width, line_h));
}

}  // namespace

// The click changes app.tab at once, so a draw_panels call later in the same frame already shows
// the new tab.
void draw_tabs(Frame& app, float width) {
    if (const auto clicked = seg_strip("tabs", kTabs, static_cast<std::size_t>(app.tab), true, width, app.pal))
        app.tab = static_cast<int>(*clicked);
}

// Splits the section into runs in table order: a choice takes the full width, and neighbouring
// continuous rows share one knob_group. Knob, knob, choice, knob gives a group of two, the choice,
// then a group of one. The loop relies on each row being one kind or the other, since a run only
// moves past continuous rows.
void controls_flow(Frame& app, std::string_view section, ImU32 accent, float width, bool compact) {
    const std::span<const KnobSpec> rows = section_specs(section);
    std::size_t i = 0;
    while (i < rows.size()) {
        if (rows[i].is_choice()) {
            choice_item(app, rows[i], width);
            ++i;
        } else {
            std::size_t end = i;
            while (end < rows.size() && rows[end].is_continuous()) ++end;
            knob_group(app, rows, i, end, accent, width, compact);
            i = end;
        }
        vspace(4.f);
    }
}

// Everything is drawn between begin_card and end_card. draw_panels reads the last item's rectangle
// after this returns to learn the panel's height, so the card has to be the last item submitted.
void draw_panel(Frame& app, const PanelRow& row, float width) {
    const Palette& pal = app.pal;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const Card card = begin_card(row.section, width, 14.f);
    // With 32 points taken off here, the FM panel turns wide once its card reaches 592 points.
    const float inner = width - pt(32.f);
    {
        // Title row: accent bar and title. A wide FM panel puts its routing controls on this line.
        const bool fm_wide = row.section == "fm" && inner >= pt(kFmWideInner);
        const ImVec2 t = ImGui::GetCursorScreenPos();
        const TextStyle title = mono(10.f, 0.1f);
        const ImVec2 ts = mono_galley(title, row.title);
        // In the wide layout the row must also hold the routing controls, so it is as tall as the
        // taller of the title and a line of 10-point text plus 14; the title is then centred in
        // it.
        const float line_h = fm_wide ? std::max(ts.y, mono_galley(mono(10.f), "R").y + pt(14.f)) : ts.y;
        const float ty = t.y + (line_h - ts.y) * 0.5f;
        // The mask keeps the index within the first four accents, so a table value of 5 would
        // select accent 1.
        dl->AddRectFilled(ImVec2(t.x, ty + ts.y * 0.5f - pt(1.5f)), ImVec2(t.x + pt(16.f), ty + ts.y * 0.5f + pt(1.5f)),
                          live(pal.accents[row.accent & 3]), pt(2.f));
        draw_text(dl, ImVec2(t.x + pt(24.f), ty), pal.dim, title, row.title);
        // An edit made in the title row is held here until algo_view takes it over further down;
        // it stays empty when the panel is not wide.
        std::optional<Graph> routing;
        const bool off_now = panel_off(app, row.section);
        if (fm_wide) {
            ImGui::SetCursorScreenPos(ImVec2(t.x + inner - algo_controls_width(), t.y));
            {
                const Greyed greyed(off_now, kOffAlpha);
                routing = algo_controls(app);
            }
            // Placing the controls moved the cursor, so it goes back to the row's origin for the
            // item below to cover the whole title row.
            ImGui::SetCursorScreenPos(t);
        }
        ImGui::Dummy(ImVec2(inner, line_h));
        vspace(8.f);

        const bool off = panel_off(app, row.section);
        if (off) {
            wrapped_item(sans(10.5f), pal.dim,
                         row.section == "fm"
                             ? "Off in AM mode. Switch the mode up top to FM or FM+AM to use this section."
                             : "Off in FM mode. Switch the mode up top to AM or FM+AM to use this section.",
                         inner);
            vspace(6.f);
            // BeginDisabled applies the disabled alpha in force when it is called, so the style is
            // pushed first and popped last. The notice above and the caption below lie outside the
            // pair and keep their normal strength.
            ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, kOffAlpha);
            ImGui::BeginDisabled(true);
        }
        const ImU32 accent = pal.accents[row.accent & 3];
        if (fm_wide) {
            // The routing on the left; operators, MOD WAVE and the envelope knobs on the right.
            const ImVec2 body = ImGui::GetCursorScreenPos();
            // At the narrowest wide layout, 560 points inside, the right side gets 560 - 258 - 14
            // = 288 points.
            const float left_w = pt(kMatrixWidth), right_w = inner - left_w - pt(14.f);
            // Each side is a group so that GetItemRectMax after EndGroup gives the bottom of the
            // whole side rather than of its last control.
            ImGui::BeginGroup();
            algo_view(app, left_w, std::move(routing));
            ImGui::EndGroup();
            const float left_bottom = ImGui::GetItemRectMax().y;
            ImGui::SetCursorScreenPos(ImVec2(body.x + left_w + pt(14.f), body.y));
            ImGui::BeginGroup();
            op_grid(app, right_w);
            vspace(6.f);
            controls_flow(app, row.section, accent, right_w, true);
            ImGui::EndGroup();
            const float bottom = std::max(left_bottom, ImGui::GetItemRectMax().y);
            // Both sides started at the same height, so the cursor returns there and one item as
            // tall as the longer side is submitted; otherwise the next item could overlap the left
            // side.
            ImGui::SetCursorScreenPos(body);
            ImGui::Dummy(ImVec2(inner, bottom - body.y));
        } else {
            if (row.section == "fm") {
                algo_row(app, inner);
                vspace(8.f);
                op_grid(app, inner);
                vspace(4.f);
            }
            controls_flow(app, row.section, accent, inner, false);
        }
        if (row.section == "verb") {
            vspace(6.f);
            if (pill_ex("FREEZE", app.kb.freeze_on, std::nullopt, pal)) {
                // The flag flips first because the command carries the resulting state, not a
                // request to toggle.
                app.kb.freeze_on = !app.kb.freeze_on;
                app.send(Cmd::flag(CmdKind::Freeze, app.kb.freeze_on));
            }
            tooltip("Loop the reverb tail forever");
        }
        if (off) {
            ImGui::EndDisabled();
            ImGui::PopStyleVar();
        }
        std::string_view caption = row.description;
        if (row.section == "fm" || row.section == "am") {
            CaptionCache& cache = app.captions;
            // The captions talk about the note the explainer and the spectrum show (lesson demos
            // and MIDI notes included), so all three name the same frequencies.
            const std::optional<std::uint8_t> note =
                app.viz.follow.seen ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(app.viz.follow.note))
                                    : app.kb.play.last_note;
            // Both captions are rebuilt together under one key of patch revision, note and tuning
            // revision, so the FM and AM panels can share the cache. Anything else a caption comes
            // to depend on has to join this key, or the old text stays.
            if (cache.rev != app.doc.rev() || cache.note != note || cache.tuning_rev != app.setup.tuning_rev) {
                cache.fm = cap_fm(app.doc.patch(), note, &app.setup.tuning);
                cache.am = cap_am(app.doc.patch(), note, &app.setup.tuning);
                cache.rev = app.doc.rev();
                cache.note = note;
                cache.tuning_rev = app.setup.tuning_rev;
            }
            // This is a view into the cached string, so it has to be used before the cache is
            // rebuilt.
            caption = row.section == "fm" ? std::string_view(cache.fm) : std::string_view(cache.am);
        }
        if (!caption.empty()) {
            vspace(10.f);
            wrapped_item(sans(10.5f), pal.dim, caption, inner);
        }
    }
    end_card(card, 14.f, pal);
}

// The grid functions work in points, so the width is converted for them and the column width
// converted back to pixels. Panels are then drawn row by row, and each row's height is known only
// after its panels are drawn.
void draw_panels(Frame& app, float width) {
    const std::span<const PanelRow> panels = tab_panels(app.tab);
    const float width_pt = width / ui_scale();
    const int columns = grid_columns(width_pt);
    const float column_w = pt(grid_column_width(width_pt, columns));
    const float gap = pt(14.f);
    const GridLayout layout = grid_layout(panels, columns);
    // All on one row: panels with a width of their own take it, the others share the rest.
    std::array<float, 8> row_widths{};
    const bool one_row = layout.count == 1 && layout.rows[0].count <= row_widths.size();
    if (one_row) {
        const GridRow& row = layout.rows[0];
        float fixed = 0.f;
        int sharing = 0;
        for (std::size_t c = 0; c < row.count; ++c) {
            const float n = panels[row.cells[c].panel].narrow_pt;
            if (n > 0.f) fixed += pt(n);
            else sharing += row.cells[c].span;
        }
        // For a width of 1002 points and four single-span panels, one of them fixed at 210, the
        // rest is 1002 - 210 - 3 x 14 = 750, so the other three get 250 each.
        const float rest = width - fixed - gap * static_cast<float>(row.count - 1);
        for (std::size_t c = 0; c < row.count; ++c) {
            const GridCell& cell = row.cells[c];
            const float n = panels[cell.panel].narrow_pt;
            // When no panel shares the row or the fixed widths leave nothing over, the entries
            // stay 0 and the drawing loop falls back to the column width.
            if (n > 0.f && sharing > 0 && rest > 0.f) row_widths[c] = pt(n);
            else if (sharing > 0 && rest > 0.f) row_widths[c] = rest * static_cast<float>(cell.span) / static_cast<float>(sharing);
        }
    }
    const ImVec2 start = ImGui::GetCursorScreenPos();
    float y = start.y;
    for (std::size_t r = 0; r < layout.count; ++r) {
        const GridRow& row = layout.rows[r];
        float x = start.x, row_h = 0.f;
        for (std::size_t c = 0; c < row.count; ++c) {
            const GridCell& cell = row.cells[c];
            // A spanning panel also covers the gaps between its columns: two columns of 232 points
            // make 478.
            float w = column_w * static_cast<float>(cell.span) + gap * static_cast<float>(cell.span - 1);
            if (one_row && row_widths[c] > 0.f) w = row_widths[c];
            ImGui::SetCursorScreenPos(ImVec2(x, y));
            draw_panel(app, panels[cell.panel], w);
            row_h = std::max(row_h, ImGui::GetItemRectMax().y - y);
            x += w + gap;
        }
        // The gap goes between rows only, so the total height claimed below ends at the bottom of
        // the last row.
        y += row_h + (r + 1 < layout.count ? gap : 0.f);
    }
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, y - start.y));
}

}  // namespace tessaphon::ui
