// Font atlas: both families at a fixed list of point sizes, baked at the screen's scale, either
// all at once or as frames first ask for them.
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
constexpr std::size_t kBodySans = 5;  // 12 pt: the toolkit's default font

// Latin with its accented letters (patch names are typed by people), Greek (pi in formulas),
// general punctuation (typographic quotes, dashes), arrows, the minus and approximately-equal
// signs, and geometric shapes (dots, triangles). Whole blocks of maths and symbols doubled the
// bake time for glyphs no text uses.
constexpr ImWchar kRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x2190, 0x21FF,
                               0x2212, 0x2212, 0x2248, 0x2248, 0x2264, 0x2265, 0x25A0, 0x25FF, 0};

template <std::size_t N>
struct SizeSet {
    std::array<ImFont*, N> baked{};
    std::array<bool, N> wanted{};
};

float g_scale = 1.0f;
bool g_mono_ok = false, g_sans_ok = false;
SizeSet<kMonoSizes.size()> g_mono;
SizeSet<kSansSizes.size()> g_sans;
bool g_wanted = false;

bool readable(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

template <std::size_t N>
std::size_t nearest_index(const std::array<float, N>& sizes, float size) noexcept {
    std::size_t best = 0;
    for (std::size_t i = 1; i < N; ++i)
        if (std::fabs(sizes[i] - size) < std::fabs(sizes[best] - size)) best = i;
    return best;
}

// The size asked for when it is baked; else it is noted as wanted and the nearest baked one stands in.
template <std::size_t N>
ImFont* pick(const std::array<float, N>& sizes, SizeSet<N>& set, bool family_ok, float size) noexcept {
    if (!family_ok) return nullptr;
    const std::size_t want = nearest_index(sizes, size);
    if (set.baked[want] != nullptr) return set.baked[want];
    if (!set.wanted[want]) {
        set.wanted[want] = true;
        g_wanted = true;
    }
    ImFont* best = nullptr;
    float best_gap = 0.f;
    for (std::size_t i = 0; i < N; ++i)
        if (set.baked[i] != nullptr && (best == nullptr || std::fabs(sizes[i] - size) < best_gap)) {
            best = set.baked[i];
            best_gap = std::fabs(sizes[i] - size);
        }
    return best;
}

template <std::size_t N>
void add_sizes(ImFontAtlas* atlas, const char* path, const std::array<float, N>& sizes, SizeSet<N>& set,
               const ImFontConfig& cfg) {
    for (std::size_t i = 0; i < N; ++i)
        if (set.wanted[i] && set.baked[i] == nullptr)
            set.baked[i] = atlas->AddFontFromFileTTF(path, sizes[i] * g_scale, &cfg, kRanges);
}

// Rebuilds the atlas from scratch with every wanted size (the toolkit's atlas cannot grow).
void bake() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    g_mono.baked.fill(nullptr);
    g_sans.baked.fill(nullptr);
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = false;
    // The body text size comes first so that it is the toolkit's default font.
    if (g_sans_ok) {
        g_sans.wanted[kBodySans] = true;
        g_sans.baked[kBodySans] = atlas->AddFontFromFileTTF(kSansPath, kSansSizes[kBodySans] * g_scale, &cfg, kRanges);
        add_sizes(atlas, kSansPath, kSansSizes, g_sans, cfg);
    }
    if (g_mono_ok) add_sizes(atlas, kMonoPath, kMonoSizes, g_mono, cfg);
    if (!g_mono_ok && !g_sans_ok) {
        ImFontConfig fallback;
        fallback.SizePixels = 13.f * g_scale;
        atlas->AddFontDefault(&fallback);
    }
    atlas->Build();
    g_wanted = false;
}

bool start(float scale, bool every_size) {
    g_scale = scale > 0.25f && std::isfinite(scale) ? scale : 1.0f;
    g_mono_ok = readable(kMonoPath);
    g_sans_ok = readable(kSansPath);
    g_mono.wanted.fill(every_size);
    g_sans.wanted.fill(every_size);
    // Without the sans family the first frame needs some mono size to stand in for body text.
    if (!g_sans_ok) g_mono.wanted[nearest_index(kMonoSizes, kSansSizes[kBodySans])] = true;
    bake();
    return g_mono_ok || g_sans_ok;
}

}  // namespace

float ui_scale() noexcept { return g_scale; }

bool build_fonts(float scale) { return start(scale, true); }

bool build_body_font(float scale) { return start(scale, false); }

bool fonts_wanted() noexcept { return g_wanted; }

void bake_wanted_fonts() {
    if (g_wanted) bake();
}

bool bake_remaining_fonts() {
    bool missing = false;
    for (std::size_t i = 0; i < kMonoSizes.size(); ++i) missing |= g_mono_ok && g_mono.baked[i] == nullptr;
    for (std::size_t i = 0; i < kSansSizes.size(); ++i) missing |= g_sans_ok && g_sans.baked[i] == nullptr;
    if (!missing) return false;
    g_mono.wanted.fill(true);
    g_sans.wanted.fill(true);
    bake();
    return true;
}

ImFont* font(Family family, float size_pt) noexcept {
    ImFont* f = family == Family::mono ? pick(kMonoSizes, g_mono, g_mono_ok, size_pt)
                                       : pick(kSansSizes, g_sans, g_sans_ok, size_pt);
    if (f == nullptr && family == Family::sans) f = pick(kMonoSizes, g_mono, g_mono_ok, size_pt);
    if (f == nullptr && family == Family::mono) f = pick(kSansSizes, g_sans, g_sans_ok, size_pt);
    if (f == nullptr) f = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
    return f;
}

}  // namespace tessaphon::ui
