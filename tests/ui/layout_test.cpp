// Panel grid arithmetic, captions and the knob's gesture rules.
#include <gtest/gtest.h>

#include "state/catalogue.h"
#include "ui/panels/captions.h"
#include "ui/panels/control_table.h"
#include "ui/panels/panel_table.h"
#include "ui/style/palette.h"
#include "ui/widgets/knob.h"

namespace tessaphon::ui {
namespace {

// Two columns of 232 and a gap of 14 make exactly 478, so one pixel less falls back to a single
// column. Even a width of 10 yields one column, which keeps later divisions by the count valid.
TEST(PanelGrid, ColumnCountAtTheBoundaryWidths) {
    EXPECT_EQ(grid_columns(478.f), 2);
    EXPECT_EQ(grid_columns(477.f), 1);
    EXPECT_EQ(grid_columns(1240.f), 5);
    EXPECT_EQ(grid_columns(10.f), 1);
    EXPECT_FLOAT_EQ(grid_column_width(478.f, 2), 232.f);
}

TEST(PanelGrid, WidePanelsTakeARowOfTheirOwnAtTwoColumns) {
    // The wide third panel cannot share a row here, so four panels need three rows and the fourth
    // panel starts the last one.
    const GridLayout two = grid_layout(SOUND_PANELS, 2);
    ASSERT_EQ(two.count, 3u);
    EXPECT_EQ(two.rows[0].count, 2u);  // CARRIER, VOICE
    ASSERT_EQ(two.rows[1].count, 1u);  // FM MODULATOR alone, two columns wide
    EXPECT_EQ(two.rows[1].cells[0].span, 2);
    EXPECT_EQ(two.rows[2].cells[0].panel, 3u);

    // With a single column the wide panel's span has to shrink to 1, or it would reach past the
    // grid.
    const GridLayout one = grid_layout(SOUND_PANELS, 1);
    ASSERT_EQ(one.count, 4u);
    for (std::size_t r = 0; r < one.count; ++r) EXPECT_EQ(one.rows[r].cells[0].span, 1);

    const GridLayout wide = grid_layout(SPACE_PANELS, 5);
    EXPECT_EQ(wide.count, 1u);
    EXPECT_EQ(wide.rows[0].count, 5u);
}

TEST(Captions, FmCaptionFollowsTheModulators) {
    P patch = P::init();
    patch.set_str(Key::algoGraph, R"({"a":"u","e":[],"c":[1],"l":[]})");
    EXPECT_TRUE(cap_fm(patch, std::nullopt).starts_with("The current routing is"));

    patch.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":30}]})");
    // The routing now has an edge from 2 to 1, but a modulator at level 0 changes nothing, so the
    // caption must say that before it quotes any index.
    patch.set_num(Key::lvl2, 0);
    EXPECT_TRUE(cap_fm(patch, std::nullopt).starts_with("Every modulator level is zero"));
    patch.set_num(Key::lvl2, 100);
    patch.set_num(Key::ratio2, 2);
    // Note 69 is A4 at 440 Hz, and ratio 2 puts OP2 at 880 Hz. The feedback sentence at the end
    // comes with the loop in this graph.
    const std::string text = cap_fm(patch, 69);
    EXPECT_TRUE(text.starts_with("At A4 the main modulator OP2 runs at 880 Hz and the total index is 13.0")) << text;
    EXPECT_TRUE(text.ends_with(" Feedback pushes sines toward saw and noise.")) << text;
}

TEST(Captions, AmCaptionNamesTremoloOrSidebands) {
    P patch = P::init();
    patch.set_str(Key::amTrack, "ratio");
    // Ratio 1 puts the modulator at 440 Hz, the same as the carrier, so the sidebands fall at 440
    // - 440 = 0 and 440 + 440 = 880.
    patch.set_num(Key::amRatio, 1);
    EXPECT_EQ(cap_am(patch, 69),
              "440 Hz is audio rate, so it fuses into timbre: sidebands at 0.0 Hz and 880 Hz around the carrier at "
              "440 Hz (A4). Depth past 100% fades the carrier itself, and 200% is ring modulation.");
    // The carrier sounds at the note times OP1 RATIO: the caption names what the explainer and the bars show.
    patch.set_num(Key::ratio1, 1.5);
    patch.set_str(Key::amTrack, "hz");
    // The carrier is now 440 * 1.5 = 660 Hz, and a fixed 220 Hz gives 660 - 220 = 440 and 660 +
    // 220 = 880.
    patch.set_num(Key::amRateHz, 220);
    EXPECT_TRUE(cap_am(patch, 69).starts_with("220 Hz is audio rate, so it fuses into timbre: sidebands at 440 Hz and "
                                              "880 Hz around the carrier at 660 Hz (A4)."))
        << cap_am(patch, 69);
    patch.set_str(Key::amTrack, "hz");
    patch.set_num(Key::amRateHz, 5.5);
    EXPECT_TRUE(cap_am(patch, std::nullopt).starts_with("5.5 Hz is below 20 Hz, so you hear it as tremolo"));
    // With no note given the caption falls back to C4, so it can still quote frequencies. Octaves
    // count from -1, which makes note 0 C-1 and note 60 C4.
    EXPECT_EQ(caption_note(std::nullopt).name, "C4");
    EXPECT_EQ(caption_note(61).name, "C#4");
    EXPECT_EQ(caption_note(0).name, "C-1");
    // Under a tuning the caption names the tuned frequency of the same key.
    TuningTable tuned = TuningTable::equal_tempered();
    ASSERT_TRUE(tuned.set_key(69, 432.0));
    EXPECT_DOUBLE_EQ(caption_note(69, &tuned).freq_hz, 432.0);
    // OP1 goes back to ratio 1 so that the carrier in the caption is the tuned 432 Hz itself and
    // not a multiple of it.
    patch.set_num(Key::ratio1, 1.0);
    patch.set_str(Key::amTrack, "ratio");
    patch.set_num(Key::amRatio, 1);
    EXPECT_TRUE(cap_am(patch, 69, &tuned).find("carrier at 432 Hz (A4)") != std::string::npos) << cap_am(patch, 69, &tuned);
}

TEST(Knob, GesturesFollowTheCurve) {
    KnobSpec lin;
    lin.lo = 0;
    lin.hi = 100;
    lin.reset = 35;
    KnobGesture drag;
    // Up is negative in screen coordinates, so this drag raises the value. With shift the same 75
    // pixels add only 6.818, which is 75 / 1100 of the range.
    drag.drag_dy = -75.f;
    EXPECT_DOUBLE_EQ(*knob_step(lin, 50, drag), 100);
    drag.shift = true;
    EXPECT_NEAR(*knob_step(lin, 50, drag), 56.818, 1e-3);

    KnobGesture dbl;
    dbl.double_click = true;
    EXPECT_EQ(knob_step(lin, 50, dbl), std::optional<double>(35));
    KnobGesture keys;
    // Each key step moves 1.25 % of the range, so two steps down take 2.5 off 50.
    keys.key_steps = -2;
    EXPECT_DOUBLE_EQ(*knob_step(lin, 50, keys), 47.5);
    // Home goes to the low end of the range, unlike the double click above, which goes to the
    // reset value of 35.
    KnobGesture home;
    home.home = true;
    EXPECT_EQ(knob_step(lin, 50, home), std::optional<double>(0));
    EXPECT_FALSE(knob_step(lin, 50, KnobGesture{})) << "no gesture, no change";
    KnobGesture wheel;
    wheel.wheel = 16.f;
    EXPECT_DOUBLE_EQ(*knob_step(lin, 50, wheel), 51);

    const KnobSpec* cutoff = knob_spec_ext("cutoff");
    ASSERT_NE(cutoff, nullptr);
    KnobGesture up;
    // A drag far beyond the range must land exactly on the upper limit, hence the exact comparison
    // on a knob taken from the real table.
    up.drag_dy = -1500.f;
    EXPECT_EQ(knob_step(*cutoff, 1000, up), std::optional<double>(cutoff->hi));
}

// Dimming halves the alpha, 255 to 128, and leaves the colour alone. Parking pulls each channel
// toward grey: red goes from 200 to 200 + 0.6 * (118.6 - 200) = 151, and alpha becomes 0.32 * 255
// = 82. Scaling works on the colour only, so 200 * 0.35 = 70 while alpha stays 255.
TEST(Colours, ParkedAndDimmedTransforms) {
    const ImU32 c = IM_COL32(200, 100, 0, 255);
    EXPECT_EQ(style_col(c, false, false), c);
    EXPECT_EQ(style_col(c, false, true), IM_COL32(200, 100, 0, 128));
    // Luminance 118.6: each channel 60 % of the way there, then faded to 0.32.
    EXPECT_EQ(style_col(c, true, false), IM_COL32(151, 111, 71, 82));
    EXPECT_EQ(scale_rgb(IM_COL32(0x1f, 0x56, 0xc8, 255), 0.35f), IM_COL32(11, 30, 70, 255));
    EXPECT_EQ(light_palette().line, IM_COL32(0x19, 0x1a, 0x1c, 36));
    EXPECT_EQ(dark_palette().bg, IM_COL32(0x14, 0x15, 0x18, 255));
}

}  // namespace
}  // namespace tessaphon::ui
