// The edit path of the window: clamps, choices, preset name, MIDI learn, XY axes, controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "state/presets.h"
#include "ui/app/frame_steps.h"
#include "ui/panels/control_table.h"
#include "ui/app_fixture.h"

namespace tessaphon::ui {
namespace {

using testing::AppFixture;

// Each test builds a fresh App, edits it through the calls the window uses, then checks both the
// stored patch and the commands queued for the engine. Draining empties the queue, so a test that
// counts commands must first drain whatever its own setup sent; the fixture has already dropped
// those from construction. MIDI learn and the pending XY axis are state on the App that the next
// touched knob acts on. The clock is a plain field, so the timeout test sets it by hand instead of
// waiting.
TEST(SetParamNum, NonFiniteValuesChangeNothingAndSendNothing) {
    AppFixture f;
    const double before = f.app.doc.patch().num(Key::cutoff);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        f.app.set_param_num("cutoff", bad, true);
        EXPECT_EQ(f.app.doc.patch().num(Key::cutoff), before);
        EXPECT_TRUE(f.drain().empty());
    }
    EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(0));
}

TEST(SetParamNum, ClampsToTheControlRangeAndTellsTheEngine) {
    AppFixture f;
    // The limit is read from the control table, so a changed range needs no edit here. The command
    // must carry the clamped value, not 1e9, or engine and document would disagree.
    const KnobSpec* spec = knob_spec_ext("cutoff");
    ASSERT_NE(spec, nullptr);
    f.app.set_param_num("cutoff", 1e9, true);
    EXPECT_EQ(f.app.doc.patch().num(Key::cutoff), spec->hi);
    const auto sent = f.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::SetNum);
    EXPECT_EQ(sent[0].key, Key::cutoff);
    EXPECT_EQ(sent[0].value, spec->hi);
}

TEST(SetParamNum, NumericChoicesSnapToTheNearestOptionEarlierOnTies) {
    AppFixture f;
    // 3 is equally far from 2 and 4, so the earlier option wins; 3.1 is 0.9 from 4 and 1.1 from 2,
    // so it goes up.
    f.app.set_param_num("bounceBars", 3, false);
    EXPECT_EQ(f.app.doc.patch().num(Key::bounceBars), 2);
    f.app.set_param_num("bounceBars", 3.1, false);
    EXPECT_EQ(f.app.doc.patch().num(Key::bounceBars), 4);
}

TEST(SetParamNum, StringChoicesIgnoreNumbers) {
    AppFixture f;
    f.app.set_param_num("fltType", 2, false);
    EXPECT_EQ(f.app.doc.patch().str_(Key::fltType), "lowpass");
    EXPECT_TRUE(f.drain().empty());
}

TEST(SetParamNum, PresetNameSurvivesModeBounceAndArpeggiatorEdits) {
    AppFixture f;
    for (const char* key : {"mode", "bounceBars", "arpBpm", "arpGate"}) {
        // Only "mode" takes text here. The string_view makes this a comparison of characters
        // rather than of pointers.
        f.app.doc.set_val(key, key == std::string_view("mode") ? PVal(std::string("am")) : PVal(2.0));
        EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(0)) << key;
    }
    // The counter-case: an edit to the sound itself must drop the preset, or the loop above would
    // prove little.
    f.app.set_param_num("cutoff", 800, true);
    EXPECT_FALSE(f.app.doc.preset().has_value());
}

TEST(SetParamNum, LearnArmedTakesTheTouchedKnobAndWaitsForAController) {
    AppFixture f;
    // Learn runs 1 (armed), 2 (knob chosen, waiting for a controller), then 0 (off). The third
    // argument of set_param_num tells a touched knob from other edits, and only a touch moves
    // learn on.
    f.app.learn = 1;
    f.app.set_param_num("res", 5, false);  // not from a knob: ignored by learn
    EXPECT_EQ(f.app.learn, 1);
    f.app.set_param_num("res", 5, true);
    EXPECT_EQ(f.app.learn, 2);
    EXPECT_EQ(f.app.learn_key, std::optional<std::string>("res"));
    EXPECT_EQ(f.app.status, "now move a MIDI control");
    EXPECT_TRUE(f.app.status_sticky);

    handle_controller(f.app, 21, 127);
    EXPECT_EQ(f.app.learn, 0);
    EXPECT_EQ(f.app.cc_map.at(21), "res");
    EXPECT_EQ(f.app.status, "CC 21 now drives RESO");
    EXPECT_EQ(f.app.doc.patch().num(Key::res), 5) << "the learning message itself is not applied";

    // The same message now finds its mapping and drives the knob: 127 reaches the top of the range
    // and 0 the bottom.
    handle_controller(f.app, 21, 127);
    EXPECT_EQ(f.app.doc.patch().num(Key::res), knob_spec_ext("res")->hi);
    handle_controller(f.app, 21, 0);
    EXPECT_EQ(f.app.doc.patch().num(Key::res), knob_spec_ext("res")->lo);
}

TEST(SetParamNum, PendingAxisTakesTheTouchedKnob) {
    AppFixture f;
    f.app.axis_pending = 'x';
    f.app.set_param_num("cutoff", 500, true);
    EXPECT_EQ(f.app.xy.x, std::optional<std::string>("cutoff"));
    EXPECT_FALSE(f.app.axis_pending.has_value());
    EXPECT_EQ(f.app.status, "X now drives CUTOFF");
    // Not sticky, so this notice times out, while the learn prompt stays up until the user acts.
    EXPECT_FALSE(f.app.status_sticky);
    f.app.axis_pending = 'y';
    f.app.set_param_num("res", 2, true);
    EXPECT_EQ(f.app.xy.y, std::optional<std::string>("res"));
}

TEST(SetParamStr, AcceptsOnlyListedOptionsButStoresFreeText) {
    AppFixture f;
    f.app.doc.set_str("fltType", "notch");
    EXPECT_EQ(f.app.doc.patch().str_(Key::fltType), "lowpass");
    EXPECT_TRUE(f.drain().empty());
    f.app.doc.set_str("fltType", "bandpass");
    EXPECT_EQ(f.app.doc.patch().str_(Key::fltType), "bandpass");
    const std::string graph = R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})";
    f.app.doc.set_str("algoGraph", graph);
    EXPECT_EQ(f.app.doc.patch().str_(Key::algoGraph), graph);
    const auto sent = f.drain();
    // The refused "notch" sent nothing, so the two commands are the filter type at index 0 and the
    // graph at index 1.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].kind, CmdKind::SetStr);
    EXPECT_EQ(sent[1].key, Key::algoGraph);
}

TEST(Controllers, SustainHighControllersAndParkedKnobs) {
    AppFixture f;
    handle_controller(f.app, 64, 100);
    handle_controller(f.app, 64, 10);
    auto sent = f.drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, CmdKind::Sustain);
    EXPECT_TRUE(sent[0].on);
    EXPECT_FALSE(sent[1].on);

    f.app.learn = 2;
    f.app.learn_key = "cutoff";
    handle_controller(f.app, 120, 5);
    EXPECT_EQ(f.app.learn, 2) << "controllers 120 and above are channel messages";

    f.app.cc_map[7] = "dlyTime";
    f.app.doc.set_str("dlySync", "1/8");
    // Drops the command sent by the dlySync edit, so the check below sees only what the controller
    // causes. With dlySync at a note length, dlyTime is parked.
    f.drain();
    handle_controller(f.app, 7, 90);
    EXPECT_TRUE(f.drain().empty()) << "a parked knob ignores its controller";
}

TEST(Presets, LoadPresetSendsOneWholePatchAndNamesIt) {
    AppFixture f;
    // An index with no preset sends no command, so the single command counted below comes from
    // preset 3 alone.
    f.app.doc.load_preset(40);
    EXPECT_TRUE(f.drain().empty());
    f.app.doc.load_preset(3);
    const auto sent = f.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::LoadPatch);
    EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(3));
    EXPECT_EQ(f.app.doc.name(), std::string(PRESETS[3].name));
}

TEST(Presets, PatchDiffIsSanitisedAndClearsThePresetName) {
    AppFixture f;
    // One entry out of range, one with an unknown key and one valid. The first is clamped to the
    // catalogue limit, and the whole diff still reaches the engine as one command.
    f.app.doc.apply_diff("Mine", {{"cutoff", PVal(1e9)}, {"nosuch", PVal(1.0)}, {"fltType", PVal(std::string("bandpass"))}});
    EXPECT_EQ(f.app.doc.name(), "Mine");
    EXPECT_FALSE(f.app.doc.preset().has_value());
    EXPECT_EQ(f.app.doc.patch().num(Key::cutoff), catalogue_row(Key::cutoff).hi);
    EXPECT_EQ(f.app.doc.patch().str_(Key::fltType), "bandpass");
    EXPECT_EQ(f.drain().size(), 1u);
}

TEST(Readouts, StatusAndTapTextsTimeOut) {
    AppFixture f;
    f.app.now = 10.0;
    f.app.set_status("X now drives CUTOFF", false);
    f.app.tap_msg = "120 BPM";
    f.app.tap_at = 10.0;
    // 1.7 s after both texts were set, the tap text has expired and the status has not; at 2.7 s
    // the status is gone too. A sticky status outlasts any such wait.
    f.app.now = 11.7;
    expire_readouts(f.app);
    EXPECT_EQ(f.app.tap_msg, "");
    EXPECT_EQ(f.app.status, "X now drives CUTOFF");
    f.app.now = 12.7;
    expire_readouts(f.app);
    EXPECT_EQ(f.app.status, "");
    f.app.set_status("now move a MIDI control", true);
    f.app.now = 100.0;
    expire_readouts(f.app);
    EXPECT_EQ(f.app.status, "now move a MIDI control");
}

TEST(Readouts, SizeTexts) {
    // 1536 x 1024 bytes is 1.5 x 1048576. Exactly 1048576 already reads in MB; below that the unit
    // is kB, where 300 bytes round to 0.
    EXPECT_EQ(size_text(1536 * 1024), "1.5 MB");
    EXPECT_EQ(size_text(1048576), "1.0 MB");
    EXPECT_EQ(size_text(655360), "640 kB");
    EXPECT_EQ(size_text(300), "0 kB");
}

}  // namespace
}  // namespace tessaphon::ui
