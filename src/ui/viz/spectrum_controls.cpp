// The spectrum's view switches beside its heading: how the frequency axis maps and what it spans,
// and whether the played note's harmonics are drawn.
#include <array>
#include <string_view>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/viz/viz_draw.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

const TextStyle kChip = mono(8.f, 0.06f);

// The spot string serves twice: it seeds the chip's ImGui ID and names its rectangle for app.spot,
// so it must differ between switches.
struct Switch {
    std::string_view label, short_label, spot, hint;
};
// The order is fixed: the loop below picks the setting by index, 0 for the scale, 1 for the fit, 2
// for the harmonics.
constexpr std::array<Switch, 3> kSwitches = {{
    {"LOG", "LOG", "#spec-log", "Logarithmic frequency axis; off: linear"},
    {"FIT", "FIT", "#spec-fit", "Zoom the axis to the lines the math predicts; off: the whole 0 to 8 kHz"},
    {"HARMONICS", "HARM", "#spec-harm", "Faint lines at whole multiples of the played note"},
}};


float chip_width(std::string_view label) { return mono_galley(kChip, label).x + pt(10.f); }

}  // namespace

// draw_spectrum_plot calls this before plot_cache, which compares the view settings, so a click
// rebuilds the axis within the same frame.
void spectrum_view_controls(Frame& app, ImVec2 pos, float width, float height) {
    const Palette& pal = app.pal;
    const float gap = pt(4.f), chip_h = height - pt(4.f);
    // Measures the same words draw_spectrum_plot passes to h3_row; a changed heading must change
    // here too.
    const float heading = mono_galley(mono(9.f, 0.14f), "OUTPUT SPECTRUM").x + pt(8.f);
    // Full words where they fit beside the heading, short ones where not, none in a sliver.
    bool shortened = false;
    float total = 0.f;
    for (const Switch& s : kSwitches) total += chip_width(s.label) + gap;
    if (heading + total > width) {
        shortened = true;
        total = 0.f;
        for (const Switch& s : kSwitches) total += chip_width(s.short_label) + gap;
        // Leaving here hides the switches but keeps their settings in force.
        if (heading + total > width) return;
    }
    SpectrumView& view = app.viz.view;
    // total counts a gap after the last chip as well; adding one back sets that chip flush right.
    // With width 300, gap 4 and chips of 30, 30 and 60, total is 132, x starts at 172 and the last
    // chip ends at 300.
    float x = pos.x + width - total + gap;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::PushID("spectrum-view");
    for (std::size_t i = 0; i < kSwitches.size(); ++i) {
        const Switch& s = kSwitches[i];
        const std::string_view label = shortened ? s.short_label : s.label;
        // Read before the click is handled, so the clicked chip shows its old state for one more
        // frame.
        const bool on = i == 0 ? view.scale == AxisScale::log : (i == 1 ? view.fit : view.harmonics);
        ImGui::SetCursorScreenPos(ImVec2(x, pos.y - pt(2.f)));
        const ItemState item = interactive_item(ImGui::GetID(s.spot.data(), s.spot.data() + s.spot.size()),
                                                ImVec2(chip_width(label), chip_h));
        if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        tooltip(s.hint);
        app.spot(s.spot, item.min, item.max);
        if (item.clicked) {
            if (i == 0) view.scale = on ? AxisScale::linear : AxisScale::log;
            else if (i == 1) view.fit = !on;
            else view.harmonics = !on;
        }
        const ImU32 edge = on ? pal.accents[0] : pal.line;
        dl->AddRectFilled(item.min, item.max, live(on ? fade(pal.accents[0], item.hovered ? 0.3f : 0.2f)
                                                      : (item.hovered ? pal.card : pal.bg)),
                          pt(4.f));
        dl->AddRect(item.min, item.max, live(edge), pt(4.f), 0, pt(1.f));
        const ImVec2 ts = mono_galley(kChip, label);
        draw_text(dl, ImVec2((item.min.x + item.max.x - ts.x) * 0.5f, (item.min.y + item.max.y - ts.y) * 0.5f),
                  on ? pal.text : pal.dim, kChip, label);
        x += chip_width(label) + gap;
    }
    ImGui::PopID();
    // Puts the layout cursor back where the caller had it, since each chip moved it.
    ImGui::SetCursorScreenPos(cursor);
}

}  // namespace tessaphon::ui
