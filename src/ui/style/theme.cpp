// Mapping of the palettes onto the toolkit's style.
#include "ui/style/theme.h"

#include <algorithm>
#include <cmath>

#include "ui/style/fonts.h"

namespace tessaphon::ui {

// Turns the stored theme choice into a palette and an ImGui style, and draws soft window shadows.
// parse_theme and theme_name convert between the setting's text and Theme, and effective_dark
// settles "auto" with the desktop's preference. apply_theme runs that decision, has make_visuals
// build a style in unscaled sizes, scales it and installs it. It reads ui_scale, so the fonts have
// to be built for the new scale first.
std::string_view theme_name(Theme t) noexcept {
    switch (t) {
        case Theme::dark: return "dark";
        case Theme::automatic: return "auto";
        case Theme::light: break;
    }
    return "light";
}

// An empty optional equals neither string, so a missing setting ends up light, as does an unknown
// one.
Theme parse_theme(std::optional<std::string_view> stored) noexcept {
    if (stored == "dark") return Theme::dark;
    if (stored == "auto") return Theme::automatic;
    return Theme::light;
}

bool effective_dark(Theme t, std::optional<bool> system_dark) noexcept {
    // While the desktop's preference is unknown, "auto" means light.
    if (t == Theme::automatic) return system_dark.value_or(false);
    return t == Theme::dark;
}

namespace {

ImVec4 v4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

}  // namespace

ImGuiStyle make_visuals(const Palette& pal) {
    ImGuiStyle s;
    // The stock colours fill the whole table first; entries not overridden below keep them.
    if (pal.dark)
        ImGui::StyleColorsDark(&s);
    else
        ImGui::StyleColorsLight(&s);
    s.FrameRounding = 8.f;
    s.GrabRounding = 8.f;
    s.PopupRounding = 8.f;
    s.WindowRounding = 14.f;
    s.ChildRounding = 14.f;
    s.TabRounding = 8.f;
    s.ScrollbarRounding = 8.f;
    s.FrameBorderSize = 1.f;
    s.WindowBorderSize = 1.f;
    s.PopupBorderSize = 1.f;
    s.ChildBorderSize = 1.f;
    s.ScrollbarSize = 10.f;
    s.WindowPadding = ImVec2(14.f, 14.f);
    s.FramePadding = ImVec2(8.f, 5.f);
    s.ItemSpacing = ImVec2(8.f, 6.f);
    // The same factor style_col uses for parked controls. Text drawn through live picks it up
    // inside ImGui's disabled sections.
    s.DisabledAlpha = 0.32f;

    const ImU32 selection = selection_fill(pal);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = v4(pal.text);
    c[ImGuiCol_TextDisabled] = v4(pal.dim);
    c[ImGuiCol_WindowBg] = v4(pal.panel);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = v4(pal.panel);
    c[ImGuiCol_Border] = v4(pal.line);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = v4(pal.card);
    c[ImGuiCol_FrameBgHovered] = v4(pal.card);
    c[ImGuiCol_FrameBgActive] = v4(pal.card);
    // Hovered and active share the resting fill, so ImGui's own buttons do not change colour under
    // the pointer.
    c[ImGuiCol_Button] = v4(pal.card);
    c[ImGuiCol_ButtonHovered] = v4(pal.card);
    c[ImGuiCol_ButtonActive] = v4(pal.card);
    c[ImGuiCol_Header] = v4(selection);
    c[ImGuiCol_HeaderHovered] = v4(pal.faint);
    c[ImGuiCol_HeaderActive] = v4(selection);
    c[ImGuiCol_TextSelectedBg] = v4(with_alpha(pal.accents[0], 90));
    c[ImGuiCol_NavHighlight] = v4(pal.accents[0]);
    c[ImGuiCol_CheckMark] = v4(pal.text);
    c[ImGuiCol_SliderGrab] = v4(pal.dim);
    c[ImGuiCol_SliderGrabActive] = v4(pal.text);
    c[ImGuiCol_Separator] = v4(pal.line);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = v4(pal.line);
    c[ImGuiCol_ScrollbarGrabHovered] = v4(pal.dim);
    c[ImGuiCol_ScrollbarGrabActive] = v4(pal.dim);
    c[ImGuiCol_TitleBg] = v4(pal.panel);
    c[ImGuiCol_TitleBgActive] = v4(pal.panel);
    c[ImGuiCol_MenuBarBg] = v4(pal.panel);
    c[ImGuiCol_PlotLines] = v4(pal.accents[0]);
    c[ImGuiCol_ModalWindowDimBg] = v4(with_alpha(pal.ink, 60));
    return s;
}

Shadow window_shadow(const Palette& pal) noexcept {
    if (pal.dark) return {ImVec2(0, 8), 22.f, IM_COL32(0, 0, 0, 71)};
    return {ImVec2(0, 6), 18.f, with_alpha(pal.text, 13)};
}

// min and max are in pixels, while the shadow's blur and offset are in points and are scaled here.
void draw_shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, const Shadow& s) {
    // A blur approximated by rings of falling alpha; the inner ones carry most of the weight.
    constexpr int kRings = 6;
    const float blur = pt(s.blur);
    const ImVec2 off = pt(s.offset.x, s.offset.y);
    const int alpha = static_cast<int>((s.colour >> IM_COL32_A_SHIFT) & 0xff);
    for (int i = kRings; i >= 1; --i) {
        // Half the blur at the outermost ring: a blur of 22 at scale 1 grows the rectangle by 11
        // pixels there and by about 1.8 at the innermost.
        const float grow = blur * static_cast<float>(i) / kRings * 0.5f;
        // Integer arithmetic, left to right: alpha 71 gives 142 / 7 = 20, then 20 * 1 / 6 = 3 for
        // the outermost ring and 20 for the innermost. Alpha 13 would give 0 outermost, which the
        // max lifts to 1. The rings overlap, so their alphas build up towards the centre.
        const int a = std::max(1, alpha * 2 / (kRings + 1) * (kRings + 1 - i) / kRings);
        dl->AddRectFilled(ImVec2(min.x + off.x - grow, min.y + off.y - grow),
                          ImVec2(max.x + off.x + grow, max.y + off.y + grow), with_alpha(s.colour, a),
                          rounding + grow);
    }
}

Palette apply_theme(Theme t, std::optional<bool> system_dark) {
    const Palette pal = effective_dark(t, system_dark) ? dark_palette() : light_palette();
    // Without an ImGui context the palette is still returned; only the style is left alone.
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGuiStyle s = make_visuals(pal);
        // Scales in place, so it has to start from the fresh style above; scaling the installed
        // one would compound with each theme change. At scale 1.5 a rounding of 14 becomes 21.
        s.ScaleAllSizes(ui_scale());
        ImGui::GetStyle() = s;
    }
    return pal;
}

}  // namespace tessaphon::ui
