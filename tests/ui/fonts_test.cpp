// The font atlas baked on demand: a size a frame asks for stands in with the nearest baked one
// until the next bake, and then is exactly that size at the screen's scale.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>

#include "ui/style/fonts.h"

namespace tessaphon::ui {
namespace {

bool dejavu_installed() {
    std::FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "rb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dejavu_installed()) GTEST_SKIP() << "DejaVu fonts are not installed";
        ImGui::CreateContext();
    }
    void TearDown() override {
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
    }
};

TEST_F(Fonts, ASizeAskedForIsBakedByTheNextBakeAndStoodInForUntilThen) {
    ASSERT_TRUE(build_body_font(1.5f));
    EXPECT_FALSE(fonts_wanted());
    EXPECT_FLOAT_EQ(font(Family::sans, 12.f)->FontSize, 18.f);  // the body size is there from the start

    ImFont* stand_in = font(Family::mono, 24.f);
    ASSERT_NE(stand_in, nullptr);
    EXPECT_TRUE(fonts_wanted());
    EXPECT_NE(stand_in->FontSize, 36.f);

    bake_wanted_fonts();
    EXPECT_FALSE(fonts_wanted());
    EXPECT_FLOAT_EQ(font(Family::mono, 24.f)->FontSize, 36.f);
    EXPECT_FLOAT_EQ(font(Family::sans, 12.f)->FontSize, 18.f);  // earlier sizes survive the rebake
    EXPECT_FALSE(fonts_wanted());

    EXPECT_TRUE(bake_remaining_fonts());
    EXPECT_FLOAT_EQ(font(Family::mono, 6.5f)->FontSize, 6.5f * 1.5f);
    EXPECT_FALSE(fonts_wanted());
    EXPECT_FALSE(bake_remaining_fonts());  // nothing left to bake
}

TEST_F(Fonts, TheTextsGlyphsAreInTheAtlas) {
    ASSERT_TRUE(build_fonts(1.f));
    // Typographic apostrophe, minus, plus-minus, multiplication, middle dot, pi, e acute, arrow.
    for (ImWchar c : {0x2019, 0x2212, 0x00B1, 0x00D7, 0x00B7, 0x03C0, 0x00E9, 0x2192, 0x25B6})
        for (Family f : {Family::mono, Family::sans})
            EXPECT_NE(font(f, 12.f)->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
}

}  // namespace
}  // namespace tessaphon::ui
