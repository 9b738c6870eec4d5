// Contrast ratios and the text pairs the window draws.
#include "ui/style/contrast.h"

#include <cmath>

namespace tessaphon::ui {

namespace {

// Measures how readable a text colour is on a fill, and lists a palette's text and fill pairs for
// measuring. contrast_ratio flattens the text onto its fill with blend_over, then compares the
// relative_luminance of the two, which decodes channels through linear before weighting them.
// drawn_text_pairs flattens translucent fills itself, because luminance ignores alpha and a pair's
// fill has to be opaque.
double channel(ImU32 c, int shift) noexcept { return static_cast<double>((c >> shift) & 0xff); }

// Undoes the sRGB curve for a channel of 0..255. Values up to 10 take the straight segment (10 /
// 255 = 0.0392), 11 and above the power curve.
double linear(double v) noexcept {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

}  // namespace

ImU32 blend_over(ImU32 top, ImU32 bottom) noexcept {
    const double a = channel(top, IM_COL32_A_SHIFT) / 255.0;
    auto mix = [&](int shift) {
        // The light theme's faint (red 25, alpha 18) over its panel (red 241) gives 25 * 0.0706 +
        // 241 * 0.9294 = 225.75, so 226.
        return static_cast<int>(std::lround(channel(top, shift) * a + channel(bottom, shift) * (1.0 - a)));
    };
    return IM_COL32(mix(IM_COL32_R_SHIFT), mix(IM_COL32_G_SHIFT), mix(IM_COL32_B_SHIFT), 255);
}

double relative_luminance(ImU32 c) noexcept {
    return 0.2126 * linear(channel(c, IM_COL32_R_SHIFT)) + 0.7152 * linear(channel(c, IM_COL32_G_SHIFT)) +
           0.0722 * linear(channel(c, IM_COL32_B_SHIFT));
}

double contrast_ratio(ImU32 text, ImU32 fill) noexcept {
    const double a = relative_luminance(blend_over(text, fill)), b = relative_luminance(fill);
    // Ordering by max and min makes dark on light and light on dark score alike. Equal colours
    // give 1; black on white gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::vector<TextPair> drawn_text_pairs(const Palette& pal) {
    const ImU32 track_on_panel = blend_over(pal.faint, pal.panel);  // selectors inside panels
    // Flattened first because the hovered strip button lays faint over this result again, and
    // blend_over takes its bottom as opaque.
    const ImU32 track_on_bg = blend_over(pal.faint, pal.bg);        // the tab strip, header strips
    const ImU32 hovered_line = blend_over(pal.faint, pal.panel);    // hovered list line, hovered strip button
    std::vector<TextPair> p = {
        {"text on the window", pal.text, pal.bg},
        {"text on panels, popovers and tooltips", pal.text, pal.panel},
        {"text on cards and pills", pal.text, pal.card},
        {"selected segment label", pal.text, raised_fill(pal)},
        {"selected list line (preset menu, algorithm picker)", pal.text, selection_fill(pal)},
        {"hovered list line", pal.text, hovered_line},
        {"hovered strip button", pal.text, blend_over(pal.faint, track_on_bg)},
        {"secondary text on the window", pal.dim, pal.bg},
        {"secondary text on panels", pal.dim, pal.panel},
        {"secondary text on cards", pal.dim, pal.card},
        {"unselected segment label", pal.dim, track_on_panel},
        {"unselected strip button", pal.dim, track_on_bg},
        {"selected tab (inverted)", pal.bg, pal.text},
        {"error and recording text", pal.red, pal.bg},
        {"error text in panels", pal.red, pal.panel},
        {"warning text", pal.accents[1], pal.panel},
        {"active pill label on its colour", pal.bg, pal.text},
        {"active NEXT pill", pal.bg, pal.accents[0]},
        {"active LEARN pill", pal.bg, pal.accents[3]},
        {"active SURE? pill", pal.bg, pal.red},
        {"AUDIO ON", pal.accents[3], pal.bg},
    };
    // A hovered or dragged knob shows its value in the panel's accent.
    for (const ImU32 a : pal.accents) p.push_back({"hovered knob value", a, pal.panel});
    return p;
}

}  // namespace tessaphon::ui
