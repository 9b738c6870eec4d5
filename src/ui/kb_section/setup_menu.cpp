// The SETUP pill beside MIDI and the menu it opens: MPE with the pressure and slide routes, the
// tuning (a list of the tunings folder, path fields, 12-TET), the external clock switch.
#include "ui/kb_section/setup_menu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/frame/frame.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/kb_section/row_flow.h"
#include "ui/kb_section/setup_actions.h"
#include "ui/panels/control_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/floating_panel.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

namespace {

constexpr std::array<std::string_view, 4> kDestLabels = {"FM INDEX", "AM DEPTH", "CUTOFF", "LEVEL"};
// Parallel to kDestLabels: route_row uses one index for both arrays, so an entry added or moved in
// one needs the same change in the other. Segment 2 reads "CUTOFF" and selects ExprDest::Cutoff.
constexpr std::array<ExprDest, 4> kDests = {ExprDest::Index, ExprDest::AmDepth, ExprDest::Cutoff, ExprDest::Level};

// Where the menu hangs: above the pill, or below it when there is no room above.
ImVec2 g_anchor_min, g_anchor_max;
// Measured at the end of each frame that draws the menu and used in the next to choose its side.
// It is 0 until the menu has been drawn once.
float g_last_height = 0.f;

// The knob works in percent while ExprChoice::depth runs from 0 to 1, so route_row multiplies by
// 100 on the way in and divides on the way out. The reset value of 50 matches the default depth of
// 0.5.
KnobSpec depth_spec(std::string_view key, std::string_view help) {
    KnobSpec s;
    s.section = "setup";
    s.key = key;
    s.label = "DEPTH";
    s.help = help;
    s.lo = 0.0;
    s.hi = 100.0;
    s.reset = 50.0;
    s.fmt = 2;  // percent
    s.compact = true;
    return s;
}

void caption(Frame& app, std::string_view text, float width) { wrapped_item(sans(10.5f), app.pal.dim, text, width, pt(15.2f)); }

void gap(float points) { ImGui::Dummy(ImVec2(0.f, pt(points))); }

// Both controls send a complete ExprChoice, so the half that was not touched is filled in from
// `current`, the copy taken at the top of the row.
void route_row(Frame& app, std::string_view label, ExprSource source, float width) {
    SetupState& s = app.setup;
    const ExprChoice current = source == ExprSource::Slide ? s.prefs.slide : s.prefs.pressure;
    RowFlow flow(width, pt(34.f), pt(8.f));
    flow.place(rlabel_size(label));
    rlabel(label, app.pal);
    flow.place(seg_size(kDestLabels));
    // The position in kDests doubles as the segment index: Cutoff gives 2. A destination missing
    // from kDests would give 4, one past the last segment.
    const std::size_t selected = static_cast<std::size_t>(std::find(kDests.begin(), kDests.end(), current.dest) - kDests.begin());
    const std::string id = std::string(label) + "-dest";
    // The negated MPE switch goes in as the lock argument, so the destination is locked while MPE
    // is off.
    if (const auto chosen = seg(id, kDestLabels, selected, !s.prefs.mpe, app.pal))
        set_expr_route(app, source, {kDests[*chosen], current.depth});
    app.spot(source == ExprSource::Slide ? "#slide-dest" : "#pressure-dest", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    static const KnobSpec pressure_depth = depth_spec("pressureDepth", "How far pressure moves its destination, percent");
    static const KnobSpec slide_depth = depth_spec("slideDepth", "How far slide (CC 74) moves its destination, percent");
    const KnobSpec& spec = source == ExprSource::Slide ? slide_depth : pressure_depth;
    flow.place(pt(96.f, 34.f));
    // Puts the ids made inside the knob under this row's own id, since the pressure and slide rows
    // draw the same kind of knob in one window.
    ImGui::PushID(id.c_str());
    const KnobResult r = inline_knob(spec, current.depth * 100.0, false, app.pal.accents[source == ExprSource::Slide ? 2 : 1],
                                     30.f, true, app.pal);
    ImGui::PopID();
    app.spot(source == ExprSource::Slide ? "#slide-depth" : "#pressure-depth", r.min, r.max);
    if (r.value) set_expr_route(app, source, {current.dest, *r.value / 100.0});
    flow.finish();
}

// Edits `text` in place through the std::string overload of imgui_stdlib, which resizes the string
// as the user types. Typing loads nothing; that waits for LOAD or a click in the folder list.
void path_field(Frame& app, const char* id, const char* hint, std::string& text, float width, std::string_view spot) {
    const Palette& pal = app.pal;
    ImGui::PushFont(font(Family::mono, 10.f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, pt(8.f, 6.f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, pal.card);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.line);
    ImGui::PushStyleColor(ImGuiCol_Text, pal.text);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, pal.dim);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1.f));
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, hint, &text);
    app.spot(spot, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // The counts must match the pushes above: two style variables (padding and border size) and
    // four colors. A push added there needs its count raised here, or the style leaks into later
    // widgets.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(4);
    ImGui::PopFont();
}

void mpe_section(Frame& app, float width) {
    SetupState& s = app.setup;
    RowFlow flow(width, pt(34.f), pt(8.f));
    flow.place(pill_size("MPE"));
    if (pill_ex("MPE", s.prefs.mpe, std::nullopt, app.pal)) set_mpe(app, !s.prefs.mpe);
    app.spot("#mpe", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Per-note pitch bend, pressure and slide from an MPE controller");
    const std::string_view state = s.prefs.mpe ? "each note has its own bend, pressure and slide" : "off: one bend for all notes";
    flow.place(stat_size(state));
    stat(state, app.pal);
    flow.finish();
    caption(app,
            "Lower zone by default: channel 1 moves every note, channels 2 to 16 play one note each with a 48 semitone "
            "bend. A controller that sends its zone setup switches MPE on by itself.",
            width);
    gap(6.f);
    route_row(app, "PRESSURE", ExprSource::Pressure, width);
    route_row(app, "SLIDE", ExprSource::Slide, width);
}

// Offers three ways to change the tuning: the 12-TET pill, a click on a listed file, and LOAD with
// typed paths. The last two both go through load_tuning_files and both pass whatever the mapping
// field holds.
void tuning_section(Frame& app, float width) {
    SetupState& s = app.setup;
    RowFlow flow(width, pt(34.f), pt(8.f));
    flow.place(rlabel_size("TUNING"));
    rlabel("TUNING", app.pal);
    static std::string name;  // reused, so open-menu frames allocate nothing once it has grown
    name.assign(s.tuning_name);
    if (s.retuned_by_midi) name.append(" (retuned over MIDI)");
    flow.place(stat_size(name, 10.f));
    stat(name, app.pal, 10.f);
    app.spot("#tuning-name", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    flow.place(pill_size("12-TET"));
    // Both tests are needed: a retune over MIDI can leave scl_path empty although the keys are no
    // longer in equal temperament.
    const bool equal = s.prefs.scl_path.empty() && !s.retuned_by_midi;
    if (pill_ex("12-TET", equal, std::nullopt, app.pal)) reset_tuning(app);
    app.spot("#tuning-reset", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Back to twelve equal steps per octave, A4 = 440 Hz");
    flow.finish();

    if (!s.folder.empty()) {
        const float row_h = pt(22.f);
        // The list grows with its rows up to 132 points, which is six rows of 22; four files take
        // 88 points. Longer lists scroll inside the child window.
        const float height = std::min(static_cast<float>(s.folder.size()) * row_h, pt(132.f));
        ImGui::BeginChild("##tunings", ImVec2(width, height), false);
        ImGui::PushFont(font(Family::mono, 10.f));
        for (std::size_t i = 0; i < s.folder.size(); ++i) {
            const std::string& f = s.folder[i];
            const std::string_view loaded(s.prefs.scl_path);
            // Compares file names only. Without a slash rfind returns npos, and npos + 1 wraps to
            // 0, so the whole string is compared; "/a/b.scl" is compared as "b.scl".
            const bool current = !loaded.empty() && loaded.substr(loaded.rfind('/') + 1) == f;
            ImGui::PushID(static_cast<int>(i));
            ImGui::PushStyleColor(ImGuiCol_Text, current ? app.pal.text : app.pal.dim);
            ImGui::PushStyleColor(ImGuiCol_Header, app.pal.card);
            ImGui::PushStyleColor(ImGuiCol_HeaderHovered, app.pal.card);
            // ImGui adds the vertical item spacing after each row, so it is taken off the row's
            // own height. Row and spacing together then make row_h, the step the list height was
            // computed with.
            if (ImGui::Selectable(f.c_str(), current, 0, ImVec2(0.f, row_h - ImGui::GetStyle().ItemSpacing.y))) {
                // The path field is filled before loading, so it shows the picked file even when
                // the load fails.
                s.scl_edit = (tunings_dir() / f).string();
                load_tuning_files(app, s.scl_edit, s.kbm_edit);
            }
            ImGui::PopStyleColor(3);
            if (i == 0) app.spot("#tuning-first", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::PopID();
        }
        ImGui::PopFont();
        ImGui::EndChild();
        gap(6.f);
    }
    // The 70 points held back leave room for the 8 point gap and the LOAD pill. The mapping field
    // uses the same width so the two line up.
    const float field = width - pt(70.f);
    path_field(app, "##scl", "scale file (.scl)", s.scl_edit, field, "#scl-path");
    ImGui::SameLine(0.f, pt(8.f));
    // The pill call comes first in the condition so that it is drawn even when the field is empty;
    // a click then does nothing.
    if (pill_ex("LOAD", false, std::nullopt, app.pal) && !s.scl_edit.empty()) load_tuning_files(app, s.scl_edit, s.kbm_edit);
    app.spot("#tuning-load", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Load the scale, with the keyboard mapping below if one is named");
    gap(6.f);
    path_field(app, "##kbm", "keyboard mapping (.kbm), optional", s.kbm_edit, field, "#kbm-path");
    gap(6.f);
    // The last load's message takes the place of the folder note for as long as it is not empty.
    caption(app, s.tuning_msg.empty() ? std::string_view(s.folder_note) : std::string_view(s.tuning_msg), width);
}

void clock_section(Frame& app, float width) {
    SetupState& s = app.setup;
    RowFlow flow(width, pt(34.f), pt(8.f));
    flow.place(pill_size("EXT CLOCK"));
    if (pill_ex("EXT CLOCK", s.prefs.ext_clock, std::nullopt, app.pal)) set_ext_clock(app, !s.prefs.ext_clock);
    app.spot("#ext-clock", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("The tempo follows MIDI clock; start, stop and continue run the arpeggiator and sequencer");
    char buf[64];
    // The tempo, not the switch, selects the text, so "stopped" appears only beside a tempo: "MIDI
    // clock 120.0 BPM, stopped".
    if (s.clock_bpm > 0.0)
        std::snprintf(buf, sizeof buf, "MIDI clock %.1f BPM%s", s.clock_bpm, s.clock_stopped ? ", stopped" : "");
    else
        std::snprintf(buf, sizeof buf, "no MIDI clock arriving");
    flow.place(stat_size(buf));
    stat(buf, app.pal);
    flow.finish();
    caption(app, "Program change N picks factory preset N (1 to 33), then your saved patches in the patch manager's order.",
            width);
}

void rule(Frame& app, float width) {
    gap(8.f);
    hairline(app.pal, width);
    gap(8.f);
}

}  // namespace

void setup_pill(Frame& app, RowFlow& flow) {
    SetupState& s = app.setup;
    flow.place(pill_size("SETUP"));
    if (pill_ex("SETUP", s.menu_open, std::nullopt, app.pal)) {
        s.menu_open = !s.menu_open;
        // The folder is read when the menu opens, not on every frame that draws it.
        if (s.menu_open) list_tunings_folder(s);
    }
    // Has to follow the pill directly, because ImGui reports the rectangle of the last item. It is
    // refreshed while the menu is closed too, so the panel follows the pill when the window is
    // resized.
    g_anchor_min = ImGui::GetItemRectMin();
    g_anchor_max = ImGui::GetItemRectMax();
    app.spot("#setup", g_anchor_min, g_anchor_max);
    // What is switched on, said on hover: MPE, a tuning other than 12-TET, the external clock.
    // Built only then: a frame that nobody hovers allocates nothing.
    if (!ImGui::IsItemHovered()) return;
    std::string tip = "MPE, pressure and slide, tuning, external clock and program change";
    if (s.prefs.mpe) tip += "\nMPE is on";
    if (!s.prefs.scl_path.empty() || s.retuned_by_midi) tip += "\nTuning: " + s.tuning_name;
    if (s.prefs.ext_clock) tip += "\nThe tempo follows MIDI clock";
    tooltip(tip);
}

void draw_setup_menu(Frame& app) {
    SetupState& s = app.setup;
    if (!s.menu_open) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Keeps 16 points free on each side of a narrow window. The clamp of x below depends on this:
    // a wider panel would put its lower bound above its upper one, which std::clamp does not
    // allow.
    const float width = std::min(vp->WorkSize.x - pt(32.f), pt(470.f));
    // The 16 points are the 8 point gap to the pill plus 8 to spare at the top of the work area.
    const bool above = g_anchor_min.y - vp->WorkPos.y > g_last_height + pt(16.f);
    const float x = std::clamp(g_anchor_min.x, vp->WorkPos.x + pt(16.f), vp->WorkPos.x + vp->WorkSize.x - width - pt(16.f));
    // The vertical pivot goes with the chosen side: 1 sets the panel's bottom edge 8 points above
    // the pill, 0 sets its top edge 8 points below it.
    begin_floating_panel("##setup-menu", app.pal, ImVec2(x, above ? g_anchor_min.y - pt(8.f) : g_anchor_max.y + pt(8.f)),
                         ImVec2(0.f, above ? 1.f : 0.f), width, true);
    const float inner = width - 2.f * pt(16.f);
    mpe_section(app, inner);
    rule(app, inner);
    tuning_section(app, inner);
    rule(app, inner);
    clock_section(app, inner);
    const PanelRect menu = end_floating_panel();
    g_last_height = menu.max.y - menu.min.y;
    // A press outside the menu and its pill closes it.
    if (pressed_outside(menu, {g_anchor_min, g_anchor_max})) s.menu_open = false;
}

}  // namespace tessaphon::ui
