// Every text colour the window draws reads at 4.5:1 or better on every fill it is drawn on,
// in both themes, selected and hovered states included.
#include <gtest/gtest.h>

#include "ui/style/contrast.h"
#include "ui/style/palette.h"

namespace tessaphon::ui {
namespace {

TEST(Contrast, RatiosMatchKnownValues) {
    EXPECT_NEAR(contrast_ratio(IM_COL32(0, 0, 0, 255), IM_COL32(255, 255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(IM_COL32(119, 119, 119, 255), IM_COL32(255, 255, 255, 255)), 4.48, 0.01);
    // Half-transparent black over white reads as mid grey.
    EXPECT_NEAR(contrast_ratio(IM_COL32(0, 0, 0, 128), IM_COL32(255, 255, 255, 255)), 4.0, 0.02);
}

class PaletteText : public ::testing::TestWithParam<bool> {};

TEST_P(PaletteText, EveryDrawnPairReadsAtLeast4Point5To1) {
    const Palette pal = GetParam() ? dark_palette() : light_palette();
    for (const TextPair& p : drawn_text_pairs(pal))
        EXPECT_GE(contrast_ratio(p.text, p.fill), 4.5) << p.what;
}

TEST_P(PaletteText, ASelectedSegmentIsRaisedAboveItsTrack) {
    const Palette pal = GetParam() ? dark_palette() : light_palette();
    const ImU32 track = blend_over(pal.faint, pal.panel);
    EXPECT_GT(relative_luminance(raised_fill(pal)), relative_luminance(track));
}

INSTANTIATE_TEST_SUITE_P(Themes, PaletteText, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

}  // namespace
}  // namespace tessaphon::ui
