/*
 * Checks the arithmetic behind the on-screen keyboard and the step strip with plain numbers. One
 * half turns a key index into a box and a point back into a key index, both from the same width
 * and height, so drawing and hit testing must agree. The other half turns a step's note into a bar
 * length and then into boxes about a centre line.
 */
#include <gtest/gtest.h>

#include "ui/kb_section/keyboard_geometry.h"

namespace tessaphon::ui {
namespace {

TEST(KeyboardGeometry, FifteenWhiteKeysAndNarrowBlackKeysOnTheBoundaries) {
    const float width = 600, height = 132, w = 40;
    int whites = 0;
    for (int i = 0; i < kKeyboardNotes; ++i) whites += !is_black_key(i);
    EXPECT_EQ(whites, 15);
    EXPECT_EQ(keyboard_key_box(0, width, height), (Box{0, 0, w, height}));
    EXPECT_EQ(keyboard_key_box(24, width, height), (Box{14 * w, 0, 15 * w, height}));
    // The boundary lies at 4 * 40 = 160, and the key is 24.8 wide and 79.2 high.
    const Box f_sharp = keyboard_key_box(6, width, height);  // between F (white 3) and G (white 4)
    EXPECT_FLOAT_EQ((f_sharp.x0 + f_sharp.x1) / 2, 4 * w);
    EXPECT_NEAR(f_sharp.x1 - f_sharp.x0, 0.62f * w, 1e-4);
    EXPECT_FLOAT_EQ(f_sharp.y1, 0.6f * height);
}

TEST(KeyboardGeometry, HitTestPrefersBlackKeysInTheUpperPart) {
    const float width = 600, height = 132, w = 40;
    // C# is centred on x = 40 and reaches from 27.6 to 52.4, so x = 38 hits it while y is above
    // 79.2. Further down the same x belongs to C.
    EXPECT_EQ(keyboard_key_at(w - 2, 10, width, height), 1);   // C# over the right edge of C
    EXPECT_EQ(keyboard_key_at(w - 2, 100, width, height), 0);  // below the black key: C
    EXPECT_EQ(keyboard_key_at(2.5f * w, 10, width, height), 4);  // middle of E has no black key above
    EXPECT_EQ(keyboard_key_at(7 * w + 5, 120, width, height), 12);
    EXPECT_FALSE(keyboard_key_at(-1, 10, width, height));
    EXPECT_FALSE(keyboard_key_at(width + 1, 10, width, height));
}

TEST(StepShapes, BarsRiseForPositiveAndHangForNegativeNotes) {
    EXPECT_FLOAT_EQ(step_bar_fraction(0), 0.025f);
    EXPECT_FLOAT_EQ(step_bar_fraction(1), 0.05f);  // 3.8 raised to 5
    // Twelve semitones fill the bar in either direction, so 24 is held at the same 0.46. Six give
    // half of that, 0.23.
    EXPECT_FLOAT_EQ(step_bar_fraction(-12), 0.46f);
    EXPECT_FLOAT_EQ(step_bar_fraction(24), 0.46f);
    const StepShapes up = step_shapes(2, 12);
    EXPECT_FLOAT_EQ(up.cell.x0, 66.f);
    EXPECT_FLOAT_EQ(up.bar.y1, up.centre_y);
    EXPECT_NEAR(up.centre_y - up.bar.y0, 26 * 0.46f, 1e-4);
    const StepShapes down = step_shapes(0, -6);
    EXPECT_FLOAT_EQ(down.bar.y0, down.centre_y);
    EXPECT_NEAR(down.bar.y1 - down.centre_y, 26 * 0.23f, 1e-4);
    EXPECT_FLOAT_EQ(down.dot_areas[2].x0, 18.f);
    EXPECT_FLOAT_EQ(down.dot_areas[2].y0, 31.f);
    EXPECT_EQ(strip_cells(16), 16u);
    EXPECT_EQ(strip_cells(12), 8u);
}

}  // namespace
}  // namespace tessaphon::ui
