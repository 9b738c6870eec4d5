// Font atlas: both families at a fixed list of point sizes, baked at the screen's scale.
#include "ui/style/fonts.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tessaphon::ui {

namespace {

constexpr const char* kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

constexpr std::array<float, 19> kMonoSizes = {6.5f, 7.f, 7.5f, 8.f, 8.5f, 9.f, 9.5f, 10.f, 10.5f, 11.f,
                                              11.5f, 12.f, 13.f, 14.f, 15.f, 17.f, 20.f, 24.f, 28.f};
constexpr std::array<float, 11> kSansSizes = {9.f, 10.f, 10.5f, 11.f, 11.5f, 12.f, 13.f, 14.f, 15.f, 17.f, 20.f};

// Latin, general punctuation (typographic quotes, dashes), arrows, maths (minus, plus-minus,
// multiplication) and geometric shapes (dots, triangles) used by labels and explanations.
constexpr ImWchar kRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x2190, 0x21FF,
                               0x2200, 0x22FF, 0x2300, 0x23FF, 0x25A0, 0x25FF, 0x2600, 0x26FF, 0};

float g_scale = 1.0f;
std::array<ImFont*, kMonoSizes.size()> g_mono{};
std::array<ImFont*, kSansSizes.size()> g_sans{};

template <std::size_t N>
ImFont* nearest(const std::array<float, N>& sizes, const std::array<ImFont*, N>& fonts, float size) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i)
        if (std::fabs(sizes[i] - size) < std::fabs(sizes[best] - size)) best = i;
    if (fonts[best] != nullptr) return fonts[best];
    return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

bool readable(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

float ui_scale() noexcept { return g_scale; }

bool build_fonts(float scale) {
    g_scale = scale > 0.25f && std::isfinite(scale) ? scale : 1.0f;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    g_mono.fill(nullptr);
    g_sans.fill(nullptr);
    const bool mono_ok = readable(kMonoPath), sans_ok = readable(kSansPath);
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    // The body text size comes first so that it is the toolkit's default font.
    if (sans_ok) g_sans[5] = atlas->AddFontFromFileTTF(kSansPath, 12.f * g_scale, &cfg, kRanges);
    for (std::size_t i = 0; i < kSansSizes.size(); ++i)
        if (sans_ok && g_sans[i] == nullptr)
            g_sans[i] = atlas->AddFontFromFileTTF(kSansPath, kSansSizes[i] * g_scale, &cfg, kRanges);
    for (std::size_t i = 0; i < kMonoSizes.size(); ++i)
        if (mono_ok) g_mono[i] = atlas->AddFontFromFileTTF(kMonoPath, kMonoSizes[i] * g_scale, &cfg, kRanges);
    if (!mono_ok && !sans_ok) {
        ImFontConfig fallback;
        fallback.SizePixels = 13.f * g_scale;
        atlas->AddFontDefault(&fallback);
    }
    atlas->Build();
    return mono_ok || sans_ok;
}

ImFont* font(Family family, float size_pt) noexcept {
    ImFont* f = family == Family::mono ? nearest(kMonoSizes, g_mono, size_pt) : nearest(kSansSizes, g_sans, size_pt);
    if (f == nullptr && family == Family::sans) f = nearest(kMonoSizes, g_mono, size_pt);
    if (f == nullptr && family == Family::mono) f = nearest(kSansSizes, g_sans, size_pt);
    return f;
}

}  // namespace tessaphon::ui
