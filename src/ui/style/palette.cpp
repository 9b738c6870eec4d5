// Palette values and colour transforms.
#include "ui/style/palette.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::ui {

namespace {

// Builds the light and dark palettes and derives further colours by arithmetic on packed 8-bit
// channels. Each palette function sets its fixed colours and ends in common, which makes the two
// translucent ones out of text. The transforms split a colour with channel, compute, round, and
// reassemble it through pack or with_alpha, which clamp. Only live reads outside state, the
// current ImGui style's alpha.
constexpr ImU32 rgb(std::uint32_t hex) noexcept {
    return IM_COL32((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff, 0xff);
}

int channel(ImU32 c, int shift) noexcept { return static_cast<int>((c >> shift) & 0xff); }

// IM_COL32 merely shifts and combines its arguments, so a value outside 0..255 would spill into
// neighbouring channels; hence the clamp.
ImU32 pack(int r, int g, int b, int a) noexcept {
    auto cap = [](int v) { return static_cast<ImU32>(std::clamp(v, 0, 255)); };
    return IM_COL32(cap(r), cap(g), cap(b), cap(a));
}

// Needs p.text already set, so the palette functions call it last.
Palette common(Palette p) noexcept {
    p.line = with_alpha(p.text, 36);
    p.faint = with_alpha(p.text, 18);
    return p;
}

}  // namespace

Palette light_palette() noexcept {
    Palette p;
    p.dark = false;
    p.bg = rgb(0xe4e5e0);
    p.panel = rgb(0xf1f2ed);
    p.card = rgb(0xfafaf7);
    p.text = rgb(0x191a1c);
    // Secondary text, orange, green and red a little deeper than their first values, so every
    // text drawn in them reads at 4.5:1 or better on the fills beneath (tests/ui/contrast_test).
    p.dim = rgb(0x5b5e5a);
    p.accents = {rgb(0x1f56c8), rgb(0xa35200), rgb(0x7a3fd4), rgb(0x13693f)};
    p.paper = rgb(0xfbfbf8);
    p.ink = rgb(0x26272a);
    p.red = rgb(0xa8382e);
    return common(p);
}

Palette dark_palette() noexcept {
    Palette p;
    p.dark = true;
    p.bg = rgb(0x141518);
    p.panel = rgb(0x1d1f23);
    p.card = rgb(0x26282d);
    p.text = rgb(0xe9e9e5);
    p.dim = rgb(0x94978f);
    p.accents = {rgb(0x6f9dff), rgb(0xffa040), rgb(0xb58aff), rgb(0x4cc98a)};
    p.paper = rgb(0xd8d9d3);
    p.ink = rgb(0x141518);
    p.red = rgb(0xff7a6e);
    return common(p);
}

namespace {

// a + (b - a) * t per channel, opaque.
ImU32 mix(ImU32 a, ImU32 b, float t) noexcept {
    auto m = [&](int shift) {
        // The difference is signed, so a channel can fall as well as rise: red from 250 towards 31
        // at t = 0.16 gives 250 - 35.04, rounded to 215.
        return static_cast<int>(std::lround(channel(a, shift) + (channel(b, shift) - channel(a, shift)) * t));
    };
    return pack(m(IM_COL32_R_SHIFT), m(IM_COL32_G_SHIFT), m(IM_COL32_B_SHIFT), 255);
}

}  // namespace

ImU32 selection_fill(const Palette& pal) noexcept {
    return pal.dark ? scale_rgb(pal.accents[0], 0.35f) : mix(pal.card, pal.accents[0], 0.16f);
}

ImU32 raised_fill(const Palette& pal) noexcept { return pal.dark ? mix(pal.card, pal.text, 0.1f) : pal.card; }

ImU32 with_alpha(ImU32 c, int alpha) noexcept {
    return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(alpha, 0, 255)) << IM_COL32_A_SHIFT);
}

// Scales the alpha already there, so fades multiply: alpha 36 faded by 0.5 gives 18, and fading
// that by 0.5 again gives 9.
ImU32 fade(ImU32 c, float f) noexcept {
    const float a = static_cast<float>(channel(c, IM_COL32_A_SHIFT)) * std::clamp(f, 0.0f, 1.0f);
    return with_alpha(c, static_cast<int>(std::lround(a)));
}

ImU32 scale_rgb(ImU32 c, float f) noexcept {
    // The cap is applied while the value is still a long, before narrowing to int. A negative
    // product passes here and becomes 0 in pack.
    auto s = [f](int v) { return static_cast<int>(std::min(255L, std::lround(static_cast<float>(v) * f))); };
    return pack(s(channel(c, IM_COL32_R_SHIFT)), s(channel(c, IM_COL32_G_SHIFT)), s(channel(c, IM_COL32_B_SHIFT)),
                channel(c, IM_COL32_A_SHIFT));
}

// Parked wins when both flags are set. Opaque pure red parked: lum is 76.2, so red goes to 148,
// green and blue to 46, and alpha 255 to 82.
ImU32 style_col(ImU32 c, bool parked, bool dim) noexcept {
    if (parked) {
        const int r = channel(c, IM_COL32_R_SHIFT), g = channel(c, IM_COL32_G_SHIFT), b = channel(c, IM_COL32_B_SHIFT);
        const double lum = 0.299 * r + 0.587 * g + 0.114 * b;
        auto toward = [lum](int v) { return static_cast<int>(std::lround(v + (lum - v) * 0.6)); };
        return fade(pack(toward(r), toward(g), toward(b), channel(c, IM_COL32_A_SHIFT)), 0.32f);
    }
    if (dim) return fade(c, 0.5f);
    return c;
}

ImU32 live(ImU32 c) noexcept {
    // ImGui::GetStyle needs a current context; without one the colour is returned unfaded.
    if (ImGui::GetCurrentContext() == nullptr) return c;
    return fade(c, ImGui::GetStyle().Alpha);
}

}  // namespace tessaphon::ui
