// The SETUP menu's actions run through the App without a window: remembered choices, tuning
// files, program change and the external clock's tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/presets.h"
#include "ui/app/play_prefs.h"
#include "ui/app_fixture.h"
#include "ui/kb_section/setup_actions.h"

namespace tessaphon::ui {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// Owns one temporary directory: the constructor makes it, write puts files in it, and the
// destructor deletes it with everything inside. A path returned by write is therefore good only
// while this object lives.
class ScratchFiles {
public:
    ScratchFiles() {
        // mkdtemp overwrites the six X characters in place, so the template has to be a writable
        // string and not a literal. root_ is taken from it after the call, when it holds the real
        // name.
        std::string tmpl = (fs::temp_directory_path() / "tessaphon-setup-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) root_ = tmpl;
    }
    ~ScratchFiles() {
        // With an error_code a failed removal is reported in ec and not thrown. A throw would
        // leave a destructor, which ends the whole test program.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path p = root_ / name;
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the path is handed out.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

private:
    fs::path root_;
};

constexpr const char* kNineteen = "! 19.scl\n19 equal steps\n19\n";
// Adds the pitches i * 1200 / 19 in cents, from about 63.16 up to 1200, the octave. std::to_string
// writes six decimals, so a pitch is off by at most 0.0000005 cents, inside the 1e-6 that the step
// test allows. The decimal point matters too: in a Scala file it marks cents, where a bare number
// would be a ratio.
std::string nineteen_edo() {
    std::string text = kNineteen;
    for (int i = 1; i <= 19; ++i) text += std::to_string(i * 1200.0 / 19.0) + "\n";
    return text;
}

// Signed interval from b up to a: 1200 when a is twice b, negative when a is the lower one.
double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

// The trip goes through the JSON text and not just the store, so quoting counts as well; one path
// has a space in it. Depths 0.25 and 1.0 are exact in binary, which lets the whole struct be
// compared with ==.
TEST(PlayPrefs, WhatIsWrittenReadsBackTheSame) {
    PlayPrefs p;
    p.mpe = true;
    p.pressure = {ExprDest::Level, 0.25};
    p.slide = {ExprDest::AmDepth, 1.0};
    p.scl_path = "/home/u/scales/a b.scl";
    p.kbm_path = "/home/u/scales/m.kbm";
    p.ext_clock = true;
    SettingsStore store;
    write_play_prefs(store, p);
    EXPECT_EQ(read_play_prefs(parse_settings(settings_json(store))), p);
}

struct DamagedCase {
    const char* name;
    const char* expr;
};
class PlayPrefsDamaged : public ::testing::TestWithParam<DamagedCase> {};

// Half a route, an unknown destination or a number that is not one keeps both defaults.
TEST_P(PlayPrefsDamaged, KeepTheDefaultRoutes) {
    // The map is built by hand to feed the reader text of any shape. "yes" must not count as true
    // for the MPE flag.
    const PlayPrefs p = read_play_prefs({{std::string(kExprKey), GetParam().expr}, {std::string(kMpeKey), "yes"}});
    EXPECT_EQ(p.pressure, PlayPrefs{}.pressure);
    EXPECT_EQ(p.slide, PlayPrefs{}.slide);
    EXPECT_FALSE(p.mpe);
}
// In "trailing" a parser that stops at the first odd character would still read 0.5 from "0.5q",
// so the whole word has to be a number.
INSTANTIATE_TEST_SUITE_P(Values, PlayPrefsDamaged,
                         ::testing::Values(DamagedCase{"half", "level 0.5"}, DamagedCase{"unknown", "pitch 0.5 cutoff 0.5"},
                                           DamagedCase{"not_a_number", "level x cutoff 0.5"},
                                           DamagedCase{"trailing", "level 0.5q cutoff 0.5"}, DamagedCase{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlayPrefs, DepthsOutsideTheRangeAreClamped) {
    // The first pair is pressure and the second slide. 7 becomes 1.0 and -1 becomes 0.0, with the
    // destinations kept: a depth out of range is still a number, unlike the damaged values above.
    const PlayPrefs p = read_play_prefs({{std::string(kExprKey), "level 7 cutoff -1"}});
    EXPECT_EQ(p.pressure, (ExprChoice{ExprDest::Level, 1.0}));
    EXPECT_EQ(p.slide, (ExprChoice{ExprDest::Cutoff, 0.0}));
}

class SetupTest : public ::testing::Test {
protected:
    AppFixture f;
    ScratchFiles files;
};

TEST_F(SetupTest, MalformedScaleNamesFileAndLineAndChangesNothing) {
    const std::string good = files.write("19.scl", nineteen_edo());
    ASSERT_TRUE(load_tuning_files(f.app, good, ""));
    // Empties the queue of what the good load sent, so that the last check sees only what the
    // failed load adds.
    f.drain();
    const TuningTable before = f.app.setup.tuning;
    const std::string bad = files.write("broken.scl", "broken\n3\n 100.0\n bogus\n 1200.0\n");
    EXPECT_FALSE(load_tuning_files(f.app, bad, ""));
    EXPECT_EQ(f.app.status.rfind("broken.scl:4: ", 0), 0u) << "the file by its name, then the line: " << f.app.status;
    EXPECT_EQ(f.app.status.find('\n'), std::string::npos);
    EXPECT_EQ(f.app.setup.tuning.key_hz, before.key_hz);
    EXPECT_EQ(f.app.setup.prefs.scl_path, good);
    EXPECT_EQ(f.app.setup.tuning_name, "19 equal steps");
    EXPECT_TRUE(f.drain().empty()) << "a failed load sent the engine something";
}

TEST_F(SetupTest, LoadedScaleReachesEngineAndWindowAndResetGoesBackTo12Tet) {
    ASSERT_TRUE(load_tuning_files(f.app, files.write("19.scl", nineteen_edo()), ""));
    const auto sent = f.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::Tuning);
    // Key 60 stays middle C; one key up is one 19th of an octave.
    EXPECT_NEAR(cents(f.app.setup.tuning.hz(61), f.app.setup.tuning.hz(60)), 1200.0 / 19.0, 1e-6);
    // The reset has to forget the path as well as the table, or the next start would load the
    // scale again.
    reset_tuning(f.app);
    EXPECT_TRUE(f.app.setup.tuning.is_equal_tempered());
    EXPECT_TRUE(f.app.setup.prefs.scl_path.empty());
    const auto reset = f.drain();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].kind, CmdKind::Tuning);
}

TEST_F(SetupTest, RememberedChoicesAreRestoredAtStart) {
    PlayPrefs p;
    p.mpe = true;
    p.pressure = {ExprDest::Cutoff, 0.75};
    p.scl_path = files.write("19.scl", nineteen_edo());
    SettingsStore store;
    write_play_prefs(store, p);
    // A second App, apart from the fixture's, because the restoring happens while it is
    // constructed. Its commands are read straight from its own queue.
    App app(store, std::nullopt, std::nullopt);
    EXPECT_EQ(app.setup.prefs, p);
    EXPECT_EQ(app.setup.tuning_name, "19 equal steps");
    bool routed = false, tuned = false;
    Cmd c;
    // Start-up may queue other commands too, in an order this test does not fix, so the loop reads
    // them all and remembers whether each wanted one came by.
    while (app.cmds->pop(c)) {
        routed |= c.kind == CmdKind::ExprRoute && c.expr == ExprSource::Pressure && c.dest == ExprDest::Cutoff &&
                  c.value == 0.75;
        tuned |= c.kind == CmdKind::Tuning && c.tuning != nullptr && std::fabs(c.tuning->hz(61) - app.setup.tuning.hz(61)) < 1e-9;
        // Must come after the last use of c.tuning, since the table travels by pointer and is
        // released here.
        c.free_payload();
    }
    EXPECT_TRUE(routed);
    EXPECT_TRUE(tuned);
}

// A file that cannot be found costs the player the scale for this run but not the choice: saving
// writes the same path back.
TEST_F(SetupTest, RememberedScaleThatIsGoneLeaves12TetAndIsKept) {
    PlayPrefs p;
    p.scl_path = "/nonexistent/gone.scl";
    SettingsStore store;
    write_play_prefs(store, p);
    App app(store, std::nullopt, std::nullopt);
    EXPECT_TRUE(app.setup.tuning.is_equal_tempered());
    EXPECT_NE(app.status.find("gone.scl"), std::string::npos) << app.status;
    SettingsStore saved;
    app.save(saved);
    EXPECT_EQ(read_play_prefs(saved).scl_path, "/nonexistent/gone.scl");
}

TEST_F(SetupTest, ProgramChangePicksPresetsThenTheLibraryAndUndoes) {
    ASSERT_TRUE(program_change(f.app, 5));
    EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(5));
    EXPECT_EQ(f.app.doc.name(), PRESETS[5].name);
    ASSERT_TRUE(program_change(f.app, 7));
    EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(7));
    // One undo leads from program 7 to program 5, so a program change is a single step of the
    // history.
    ASSERT_TRUE(f.app.doc.undo());
    EXPECT_EQ(f.app.doc.preset(), std::optional<std::size_t>(5));

    f.app.user_patches.push_back({"Mine", {{Key::cutoff, PVal(321.0)}}});
    // Numbers from kPresetCount on index the user's patches, so this one is entry 0, "Mine". The
    // next number has no entry and must leave the patch alone.
    ASSERT_TRUE(program_change(f.app, static_cast<std::uint8_t>(kPresetCount)));
    EXPECT_EQ(f.app.doc.name(), "Mine");
    EXPECT_DOUBLE_EQ(f.app.doc.patch().num(Key::cutoff), 321.0);
    const std::string name_before = f.app.doc.name();
    EXPECT_FALSE(program_change(f.app, static_cast<std::uint8_t>(kPresetCount + 1)));
    EXPECT_EQ(f.app.doc.name(), name_before);
    EXPECT_DOUBLE_EQ(f.app.doc.patch().num(Key::cutoff), 321.0);
}

TEST_F(SetupTest, ClockTempoFollowsOutsideTheHistory) {
    const std::size_t steps = f.app.doc.history().size();
    // 124.04 is stored as 124.0. The next reading, 124.12, is only 0.12 away from that and is
    // ignored, while 900 is far enough to be taken but is held to 240.
    EXPECT_TRUE(follow_clock_tempo(f.app, 124.04));
    EXPECT_DOUBLE_EQ(f.app.doc.patch().num(Key::arpBpm), 124.0);
    EXPECT_FALSE(follow_clock_tempo(f.app, 124.12)) << "a jitter of a tenth changed the tempo";
    EXPECT_TRUE(follow_clock_tempo(f.app, 900.0));
    EXPECT_DOUBLE_EQ(f.app.doc.patch().num(Key::arpBpm), 240.0);
    EXPECT_EQ(f.app.doc.history().size(), steps);
    bool sent = false;
    for (const Cmd& c : f.drain()) sent |= c.kind == CmdKind::SetNum && c.key == Key::arpBpm && c.value == 240.0;
    EXPECT_TRUE(sent);
}

}  // namespace
}  // namespace tessaphon::ui
