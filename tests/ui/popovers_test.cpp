// The patch manager and describe popover actions, run through the App without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "state/codes.h"
#include "state/describe.h"
#include "state/presets.h"
#include "ui/app_fixture.h"
#include "state/library_file.h"
#include "ui/popovers/patch_actions.h"
#include "ui/popovers/popovers.h"

namespace tessaphon::ui {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// A file that cannot be opened gives an empty string, not an exception, so a missing library shows
// up as a failed comparison.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An App whose library lives in a fresh folder (XDG_DATA_HOME), optionally holding a
// file already, with a clipboard that works or fails as the test says.
class PopoverTest : public ::testing::Test {
protected:
    // Only the folder and the variable are set up here. The App is built later, in start(), so a
    // test can put a library file in place first.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tessaphon-pop-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, which is why it is handed the
        // string's own writable buffer.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    // The order matters: the App goes first, while the folder and variable it was started with
    // still exist, then the environment is put back, then the folder is removed.
    void TearDown() override {
        fixture_.reset();
        if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // Gives the owner full rights again, since remove_all cannot empty a folder it may not
        // enter. The error code keeps both calls from throwing when there is nothing at that path.
        fs::permissions(root_ / "vorel", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path library() const { return root_ / "vorel" / "patches.json"; }
    // Call it before start(), which reads the library once. The unnamed stream closes at the end
    // of its statement, so the text is in the file on return.
    void write_library_file(const std::string& text) {
        fs::create_directories(library().parent_path());
        std::ofstream(library(), std::ios::binary) << text;
    }
    // Builds a new App on the same folder and waits for its library. A second call destroys the
    // earlier App first, so references from an earlier start() must not be used afterwards.
    App& start(bool clipboard_works = true) {
        fixture_.emplace();
        App& app = fixture_->app;
        // The text is recorded even when the clipboard reports failure, so clipboard_ shows what
        // was offered, not what was accepted.
        app.pop.clipboard = [this, clipboard_works](std::string_view text) {
            clipboard_ = std::string(text);
            return clipboard_works;
        };
        // Without the wait a test could look at user_patches before the background read had filled
        // it.
        settle_library(app);  // the library is read off the window thread
        return app;
    }
    // Setting the number alone does not fill the manager's fields; sync_popover acts on the
    // change, so the two go together.
    void open(App& app, int which) {
        app.popover = which;
        sync_popover(app);
    }

    fs::path root_;
    // Empty when the variable was not set at all, which TearDown answers with unsetenv rather than
    // an empty value.
    std::optional<std::string> old_xdg_;
    std::optional<AppFixture> fixture_;
    std::string clipboard_;
};

TEST_F(PopoverTest, OpeningTheManagerFillsNameAndNamesTheRealPlace) {
    App& app = start();
    app.doc.load_preset(*find_preset("Bold Brass"));
    open(app, 1);
    EXPECT_EQ(app.pop.name_edit, "Bold Brass");
    EXPECT_EQ(app.pop.status, "Saves the whole current sound, arp settings included, to " + library_display_path() + ".");
    EXPECT_TRUE(library_display_path().ends_with("/vorel/patches.json"));
    // Closing first makes the next open a real change from 0 to 1, so the name field is filled
    // again from the newly loaded preset.
    app.popover = 0;
    sync_popover(app);
    app.doc.load_preset(*find_preset("Pure Tone (now raise OP2 LEVEL)"));
    open(app, 1);
    EXPECT_EQ(app.pop.name_edit, "Pure Tone (now raise OP2") << "cut to 24 characters";
}

// Follows one library through a blank name, a clash with an existing name and the confirmation
// that guards it. After each save settle_library lets the background work finish before the file
// or the final status is checked.
TEST_F(PopoverTest, SaveNamesBlankFieldsPatchNAndReplacesSameName) {
    write_library_file(R"([{"name":"a","p":{}},{"name":"b","p":{}},{"name":"c","p":{}}])");
    App& app = start();
    ASSERT_EQ(app.user_patches.size(), 3u);
    open(app, 1);
    // Spaces and tabs alone count as blank. With three entries present the generated name is Patch
    // 4.
    app.pop.name_edit = " \t ";
    app.set_param_num("lvl2", 61, true);
    save_current_patch(app);
    ASSERT_EQ(app.user_patches.size(), 4u) << "the window's list shows the entry at once";
    settle_library(app);
    // Checked again after the background work, so a result that added the entry a second time
    // would be caught.
    ASSERT_EQ(app.user_patches.size(), 4u);
    EXPECT_EQ(app.user_patches[3].name, "Patch 4");
    EXPECT_EQ(app.pop.status, "Saved.");
    EXPECT_EQ(app.doc.name(), "Patch 4");
    EXPECT_EQ(app.pop.name_edit, "Patch 4");
    // A save stores every key, not just the one edited above, whereas the entries written by hand
    // keep their empty parameter lists.
    EXPECT_EQ(app.user_patches[3].params.size(), kKeyCount);

    // Over an existing name the first press only asks; the second replaces in place.
    app.now = 5.0;
    // The spaces round the name are trimmed before the comparison, so this clashes with the entry
    // b.
    app.pop.name_edit = "  b  ";
    app.set_param_num("lvl2", 62, true);
    save_current_patch(app);
    EXPECT_TRUE(save_confirming(app));
    EXPECT_EQ(app.pop.status, "A patch named b is already saved. Press SURE? to replace it.");
    settle_library(app);
    EXPECT_EQ(read_file(library()), patches_json(app.user_patches)) << "nothing written yet";
    // Entry b came from the file with no parameters, so an empty list proves the first press left
    // it alone.
    EXPECT_EQ(app.user_patches[1].params, (PatchParams{})) << "nothing replaced yet";
    // One second after the question, still inside the time allowed, so this press counts as the
    // answer.
    app.now = 6.0;
    save_current_patch(app);
    EXPECT_FALSE(save_confirming(app));
    settle_library(app);
    ASSERT_EQ(app.user_patches.size(), 4u) << "same name replaces in place";
    EXPECT_EQ(app.user_patches[1].name, "b");
    EXPECT_EQ(app.user_patches[1].params.size(), kKeyCount);
    EXPECT_EQ(app.pop.status, "Saved.");
    EXPECT_EQ(read_file(library()), patches_json(app.user_patches));

    // The question lapses like DEL's, and editing the name drops it.
    save_current_patch(app);
    // The earlier confirmation was used up by the replacement, so saving under b once more has to
    // ask again.
    EXPECT_TRUE(save_confirming(app));
    // Exactly at the deadline the question is already gone: the allowed time does not include its
    // end.
    app.now = 6.0 + kDeleteConfirmS;
    EXPECT_FALSE(save_confirming(app));
    save_current_patch(app);
    // The answer belongs to the name it was asked about. c is also taken, so a question carried
    // over would let one press replace the wrong entry.
    app.pop.name_edit = "c";
    EXPECT_FALSE(save_confirming(app));
}

// Blank SAVEs after deletes take a number no entry uses.
TEST_F(PopoverTest, GeneratedNamesNeverTakeAnExistingName) {
    write_library_file(R"([{"name":"Patch 1","p":{}},{"name":"Patch 2","p":{}},{"name":"Patch 3","p":{}}])");
    App& app = start();
    open(app, 1);
    app.now = 1.0;
    // The first press asks and the second, at the same time value, deletes Patch 2. Two entries
    // remain, so a name made from the count alone would be Patch 3, which is still in use; the
    // save below has to get Patch 4.
    press_delete(app, 1);
    press_delete(app, 1);
    settle_library(app);
    ASSERT_EQ(app.user_patches.size(), 2u);
    app.pop.name_edit.clear();
    save_current_patch(app);
    settle_library(app);
    ASSERT_EQ(app.user_patches.size(), 3u) << "nothing overwritten";
    EXPECT_EQ(app.user_patches[0].name, "Patch 1");
    EXPECT_EQ(app.user_patches[1].name, "Patch 3");
    EXPECT_EQ(app.user_patches[2].name, "Patch 4");
    EXPECT_EQ(app.pop.status, "Saved.");
}

TEST_F(PopoverTest, SaveThatCannotWriteKeepsTheEntryAndWarnsNextTime) {
    write_library_file("[]");
    fs::remove_all(root_ / "vorel");
    // A plain file at the folder's path makes the write fail whatever rights the user has, which
    // removing permissions would not do for root.
    std::ofstream(root_ / "vorel") << "a file where the folder should be";
    App& app = start();
    open(app, 1);
    app.pop.name_edit = "Keep me";
    save_current_patch(app);
    settle_library(app);
    EXPECT_EQ(app.user_patches.size(), 1u);
    EXPECT_EQ(app.pop.status,
              "Saved for this session only: the patches file could not be written, use EXPORT to keep it.");
    // The save's own message gives way to a lasting warning on reopening: the failed write is
    // remembered beyond the popover that saw it.
    app.popover = 0;
    sync_popover(app);
    open(app, 1);
    EXPECT_EQ(app.pop.status, "The patches file could not be written, so patches will not survive a restart. Use "
                              "EXPORT to keep them as text.");
}

// The entry gives cutoff as text and arpBpm as a number, and both must arrive as numbers. The
// tempo is first set to 133, so the 200 can only come from the entry: loading a saved patch takes
// its arp settings too.
TEST_F(PopoverTest, LoadingAnEntryAppliesItAndClearsThePreset) {
    write_library_file(R"([{"name":"Dark","p":{"cutoff":"900","mode":"am","arpBpm":200}}])");
    App& app = start();
    app.set_param_num("arpBpm", 133, false);
    // Empties the queue of the start-up preset and the tempo edit, so the next drain holds only
    // what the load sent.
    fixture_->drain();
    load_user_patch(app, 0);
    EXPECT_EQ(app.doc.patch().num(Key::cutoff), 900);
    EXPECT_EQ(app.doc.patch().str_(Key::mode), "am");
    EXPECT_EQ(app.doc.patch().num(Key::arpBpm), 200);
    EXPECT_EQ(app.doc.name(), "Dark");
    EXPECT_FALSE(app.doc.preset().has_value());
    const auto sent = fixture_->drain();
    // The whole patch travels as one command, not as one per parameter.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CmdKind::LoadPatch);
}

TEST_F(PopoverTest, DeleteAsksSureThenDeletesAndExpiresAfterTheDeadline) {
    write_library_file(R"([{"name":"a","p":{}},{"name":"b","p":{}},{"name":"c","p":{}}])");
    App& app = start();
    open(app, 1);
    app.now = 10.0;
    press_delete(app, 1);
    EXPECT_TRUE(delete_confirming(app, 1));
    EXPECT_FALSE(delete_confirming(app, 0));
    EXPECT_EQ(app.user_patches.size(), 3u);

    app.now = 12.3;  // past 2.2 s: the pill reads DEL again and a press starts over
    EXPECT_FALSE(delete_confirming(app, 1));
    // delete_confirming already says no by the clock alone; this call clears the stored request
    // itself.
    expire_delete(app);
    EXPECT_FALSE(app.pop.delete_pending);
    press_delete(app, 1);
    EXPECT_EQ(app.user_patches.size(), 3u);

    press_delete(app, 2);  // DEL on another row moves the confirmation there
    EXPECT_FALSE(delete_confirming(app, 1));
    EXPECT_TRUE(delete_confirming(app, 2));
    // 0.7 s after row 2 was pressed at 12.3, so the confirmation is still open and the next press
    // deletes c.
    app.now = 13.0;
    const std::string status = app.pop.status;
    press_delete(app, 2);
    settle_library(app);
    ASSERT_EQ(app.user_patches.size(), 2u);
    EXPECT_EQ(app.user_patches[1].name, "b");
    EXPECT_FALSE(app.pop.delete_pending);
    EXPECT_EQ(app.pop.status, status) << "a delete does not change the status";
    // Entries the delete did not touch are written back with their empty parameter lists, not
    // filled out with defaults.
    EXPECT_EQ(read_file(library()), R"([{"name":"a","p":{}},{"name":"b","p":{}}])");

    press_delete(app, 0);
    app.popover = 2;  // switching popovers drops the confirmation
    sync_popover(app);
    EXPECT_FALSE(app.pop.delete_pending);
}

TEST_F(PopoverTest, CopyCodeUsesThePresetNameAndFallsBackToTheTextBox) {
    App& app = start();
    app.doc.load_preset(*find_preset("Bold Brass"));
    copy_code(app);
    EXPECT_EQ(clipboard_, patch_to_code(app.doc.patch(), "Bold Brass"));
    EXPECT_EQ(app.pop.status, "Code copied. Anyone pasting it hears this exact sound.");
    EXPECT_FALSE(app.pop.export_open);

    // This replaces the first App, so app is dead from here on and only failing may be used.
    App& failing = start(false);
    failing.set_param_num("lvl2", 50, true);
    // The edit has cleared the preset and this clears the name, which leaves copy_code with its
    // fallback, Custom patch.
    failing.doc.rename("");
    copy_code(failing);
    EXPECT_EQ(failing.pop.status, "Copy the code from the box above, then send it to anyone.");
    EXPECT_TRUE(failing.pop.export_open);
    EXPECT_EQ(failing.pop.export_text, patch_to_code(failing.doc.patch(), "Custom patch"));
}

// The same text box takes a patch list or a single code. A list goes to the library and leaves the
// sound alone, a code changes the sound and leaves the library alone, and anything else changes
// neither.
TEST_F(PopoverTest, ApplyJsonImportsAListLoadsACodeOrRefusesGarbage) {
    write_library_file(R"([{"name":"Pad","p":{"lvl2":1}}])");
    App& app = start();
    const P before = app.doc.patch();

    // The bytes before the list are a UTF-8 em space, so trimming has to cover more than ASCII
    // blanks. This Pad differs from the stored one, which is why it is kept beside it under a
    // number.
    app.pop.export_text = "\n\xE2\x80\x83 [{\"name\":\"Pad\",\"p\":{\"lvl2\":\"300\"}},{\"name\":\"New\",\"p\":{}}] \n";
    apply_json(app);
    settle_library(app);
    EXPECT_EQ(app.pop.status, "Imported 2 patches. 1 had a name already in use, so it was kept under a numbered "
                              "name (like Pad (2)).");
    ASSERT_EQ(app.user_patches.size(), 3u) << "both Pads are kept";
    EXPECT_EQ(app.user_patches[0].params, (PatchParams{{Key::lvl2, 1.0}}));
    EXPECT_EQ(app.user_patches[1].name, "Pad (2)");
    // The text "300" is read as a number and then limited to 100, the top of the range for lvl2.
    EXPECT_EQ(app.user_patches[1].params, (PatchParams{{Key::lvl2, 100.0}}));
    EXPECT_TRUE(app.doc.patch() == before) << "importing does not change the sound";
    EXPECT_EQ(read_file(library()), patches_json(app.user_patches));

    app.pop.export_text = "[{\"name\":\"One\",\"p\":{}}]";
    apply_json(app);
    settle_library(app);
    EXPECT_EQ(app.pop.status, "Imported 1 patch.");
    // The same name with the same contents adds nothing, unlike the Pad above, whose contents
    // differed. The library stays at Pad, Pad (2), New and One, the four entries counted further
    // down.
    apply_json(app);
    settle_library(app);
    EXPECT_EQ(app.pop.status, "Imported 1 patch. 1 was already in the library.");
    // An empty list is still a valid list, so it reports zero patches instead of being refused.
    app.pop.export_text = "[]";
    apply_json(app);
    settle_library(app);
    EXPECT_EQ(app.pop.status, "Imported 0 patches.");

    P brass = P::init();
    apply_preset(brass, PRESETS[*find_preset("Bold Brass")]);
    app.pop.export_text = "  " + patch_to_code(brass, "Bold Brass") + "\n";
    // No settle_library is needed here: a code is loaded at once, without work on the library
    // file.
    apply_json(app);
    EXPECT_EQ(app.pop.status, "Loaded 'Bold Brass' from the code.");
    EXPECT_EQ(app.doc.name(), "Bold Brass (shared)");
    EXPECT_EQ(app.doc.patch().num(Key::fmEnvAtk), 0.18);
    EXPECT_EQ(app.user_patches.size(), 4u) << "a code does not touch the library";

    const P loaded = app.doc.patch();
    // Among these are an object where a list is expected, a bare word, a list that breaks off and
    // a code prefix with nothing after it.
    for (const char* garbage : {"", "{}", "hello", "[1,", "#p="}) {
        app.pop.export_text = garbage;
        apply_json(app);
        EXPECT_EQ(app.pop.status, "That text is not a valid patch list.") << garbage;
        EXPECT_TRUE(app.doc.patch() == loaded);
        EXPECT_EQ(app.user_patches.size(), 4u);
    }
}

TEST_F(PopoverTest, ExportShowsTheLibraryAsJson) {
    write_library_file(R"([{"name":"Pad","p":{"lvl2":30}}])");
    App& app = start();
    toggle_export(app);
    EXPECT_TRUE(app.pop.export_open);
    EXPECT_EQ(app.pop.export_text, R"([{"name":"Pad","p":{"lvl2":30}}])");
    toggle_export(app);
    EXPECT_FALSE(app.pop.export_open);
}

// The damaged file must survive the first save, which writes a new library to the same path. The
// old bytes are kept under another name, and that name is given in the save status, the notice and
// the status line.
TEST_F(PopoverTest, UnreadableLibraryIsKeptAndTheStatusSaysWhere) {
    write_library_file("not json at all");
    App& app = start();
    EXPECT_TRUE(app.user_patches.empty());
    EXPECT_TRUE(app.pop.notice.starts_with("Your patches file could not be read, so the list starts empty."));
    open(app, 1);
    app.pop.name_edit = "First";
    save_current_patch(app);
    settle_library(app);
    std::string kept;
    // The end of the kept file's name is not known in advance, so it is found by its prefix.
    for (const auto& e : fs::directory_iterator(library().parent_path()))
        if (e.path().filename().string().starts_with("patches.json.unreadable-")) kept = e.path().filename().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(app.pop.status, "Saved. The old patches file could not be read, so it was kept as " + kept + ".");
    EXPECT_EQ(read_file(library().parent_path() / kept), "not json at all");
    EXPECT_TRUE(app.pop.notice.starts_with("The old patches file was kept as " + kept)) << app.pop.notice;
    EXPECT_NE(app.pop.notice.find("file manager"), std::string::npos);
    EXPECT_EQ(app.status, "Old patches file kept as " + kept) << "the status line follows the newer notice";
    acknowledge_notice(app);
    // The status line is brought up to date by poll_library, so acknowledging the notice shows
    // there only after a poll.
    poll_library(app);
    EXPECT_TRUE(app.status.empty());
}

struct StartTrouble {
    // Becomes the last part of the generated test name, so it must be unique and hold nothing
    // GoogleTest refuses there, such as spaces.
    std::string name;
    std::string text;  // the file; empty: one just over the size limit
    // Only the beginning is compared, while the status line below must match in full.
    std::string notice_start;
    std::string line;
};

// Joins the fixture with GetParam(), so each case gets its own SetUp, folder and App.
class LibraryTroubleAtStart : public PopoverTest, public ::testing::WithParamInterface<StartTrouble> {};

// Said in the manager and on the status line until GOT IT; other messages pass, it returns.
TEST_P(LibraryTroubleAtStart, IsAnnouncedUntilAcknowledged) {
    if (GetParam().text.empty()) {
        write_library_file("[]");
        // Growing the file by resize pads it with zero bytes and saves building a text of that
        // size in memory. One byte over the limit is the smallest file that must be refused.
        fs::resize_file(library(), kLibraryFileLimit + 1);
    } else {
        write_library_file(GetParam().text);
    }
    App& app = start();
    poll_library(app);
    EXPECT_TRUE(app.pop.notice.starts_with(GetParam().notice_start)) << app.pop.notice;
    EXPECT_NE(app.pop.notice.find("file manager"), std::string::npos) << "names a place people know";
    EXPECT_EQ(app.status, GetParam().line);
    app.now = 1.0;
    // This message takes the status line at 1.0 and has run out by 5.0. expire_readouts removes
    // it, and the poll after that puts the trouble line back.
    app.set_status("Undone: something", false);
    app.now = 5.0;
    expire_readouts(app);
    poll_library(app);
    EXPECT_EQ(app.status, GetParam().line) << "back once the other message has gone";
    acknowledge_notice(app);
    poll_library(app);
    EXPECT_TRUE(app.pop.notice.empty());
    EXPECT_TRUE(app.status.empty());
}

// The first file is valid JSON but not a list. In the second, one entry lacks its parameters and
// one its name, which makes the two reported, while Good is still readable.
INSTANTIATE_TEST_SUITE_P(
    Files, LibraryTroubleAtStart,
    ::testing::Values(StartTrouble{"Unreadable", "{\"not\":\"a list\"}", "Your patches file could not be read",
                                   "Patches file could not be read, see MY PATCHES"},
                      StartTrouble{"PartlyRead", R"([{"name":"Good","p":{}},{"name":"bad"},{"p":{}}])",
                                   "2 entries in your patches file could not be read and are not listed.",
                                   "Patches file: 2 entries could not be read, see MY PATCHES"},
                      StartTrouble{"TooBig", "", "Your patches file is larger than 64 MB, so it was not loaded",
                                   "Patches file over 64 MB left untouched, see MY PATCHES"}),
    [](const auto& info) { return info.param.name; });

TEST_F(PopoverTest, DescribeTitleFollowsPresetLibraryAndEdits) {
    write_library_file(R"([{"name":"Mine","p":{}}])");
    App& app = start();
    app.doc.load_preset(*find_preset("Snare"));
    DescribeIntro d = describe_intro(app);
    EXPECT_EQ(d.title, "Snare");
    EXPECT_EQ(d.intro, *preset_story("Snare"));

    app.set_param_num("cutoff", 2000, true);  // turning a knob clears the preset
    // The preset is gone but its name is remembered, which is what lets the title below say Snare
    // (tweaked).
    ASSERT_FALSE(app.doc.preset().has_value());
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Snare (tweaked)");
    EXPECT_EQ(d.intro, std::string(*preset_story("Snare")) +
                           " You have moved knobs since loading it, so the ingredients below read the CURRENT sound.");

    load_user_patch(app, 0);
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Mine");
    EXPECT_EQ(d.intro, "Your saved patch. Here is what shapes the sound right now:");

    // Renaming leaves the sound as it is, but the name no longer matches Mine, the one library
    // entry, so title and intro fall back to the general wording.
    app.doc.rename("Surprise");
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Custom patch");
    EXPECT_EQ(d.intro, "A patch in progress. Here is what shapes the sound right now:");
}

TEST_F(PopoverTest, SurpriseLoadsARandomPolyPatchNamedSurprise) {
    App& app = start();
    // A tempo set by hand has to survive the random patch, unlike loading a saved patch, which
    // brings its own.
    app.set_param_num("arpBpm", 150, false);
    surprise(app);
    EXPECT_EQ(app.doc.name(), "Surprise");
    EXPECT_FALSE(app.doc.preset().has_value());
    EXPECT_EQ(app.doc.patch().str_(Key::vMode), "poly");
    EXPECT_EQ(app.doc.patch().num(Key::pumpAmt), 0);
    EXPECT_EQ(app.doc.patch().num(Key::arpBpm), 150);
    const P first = app.doc.patch();
    surprise(app);
    EXPECT_FALSE(app.doc.patch() == first) << "every press draws a new patch";
}

}  // namespace
}  // namespace tessaphon::ui
