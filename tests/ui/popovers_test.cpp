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
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tessaphon-pop-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        fixture_.reset();
        if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::permissions(root_ / "vorel", fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path library() const { return root_ / "vorel" / "patches.json"; }
    void write_library_file(const std::string& text) {
        fs::create_directories(library().parent_path());
        std::ofstream(library(), std::ios::binary) << text;
    }
    App& start(bool clipboard_works = true) {
        fixture_.emplace();
        App& app = fixture_->app;
        app.pop.clipboard = [this, clipboard_works](std::string_view text) {
            clipboard_ = std::string(text);
            return clipboard_works;
        };
        return app;
    }
    void open(App& app, int which) {
        app.popover = which;
        sync_popover(app);
    }

    fs::path root_;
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
    app.popover = 0;
    sync_popover(app);
    app.doc.load_preset(*find_preset("Pure Tone (now raise OP2 LEVEL)"));
    open(app, 1);
    EXPECT_EQ(app.pop.name_edit, "Pure Tone (now raise OP2") << "cut to 24 characters";
}

TEST_F(PopoverTest, SaveNamesBlankFieldsPatchNAndReplacesSameName) {
    write_library_file(R"([{"name":"a","p":{}},{"name":"b","p":{}},{"name":"c","p":{}}])");
    App& app = start();
    ASSERT_EQ(app.user_patches.size(), 3u);
    open(app, 1);
    app.pop.name_edit = " \t ";
    app.set_param_num("lvl2", 61, true);
    save_current_patch(app);
    ASSERT_EQ(app.user_patches.size(), 4u);
    EXPECT_EQ(app.user_patches[3].name, "Patch 4");
    EXPECT_EQ(app.pop.status, "Saved.");
    EXPECT_EQ(app.doc.name(), "Patch 4");
    EXPECT_EQ(app.pop.name_edit, "Patch 4");
    EXPECT_EQ(app.user_patches[3].params.size(), kKeyCount);

    app.pop.name_edit = "  b  ";
    save_current_patch(app);
    ASSERT_EQ(app.user_patches.size(), 4u) << "same name replaces in place";
    EXPECT_EQ(app.user_patches[1].name, "b");
    EXPECT_EQ(read_file(library()), patches_json(app.user_patches));
}

TEST_F(PopoverTest, SaveThatCannotWriteKeepsTheEntryAndWarnsNextTime) {
    App& app = start();
    app.pop.library_file.path.clear();  // as with no home folder at all
    open(app, 1);
    app.pop.name_edit = "Keep me";
    save_current_patch(app);
    EXPECT_EQ(app.user_patches.size(), 1u);
    EXPECT_EQ(app.pop.status,
              "Saved for this session only: the patches file could not be written, use EXPORT to keep it.");
    app.popover = 0;
    sync_popover(app);
    open(app, 1);
    EXPECT_EQ(app.pop.status, "The patches file could not be written, so patches will not survive a restart. Use "
                              "EXPORT to keep them as text.");
}

TEST_F(PopoverTest, LoadingAnEntryAppliesItAndClearsThePreset) {
    write_library_file(R"([{"name":"Dark","p":{"cutoff":"900","mode":"am","arpBpm":200}}])");
    App& app = start();
    app.set_param_num("arpBpm", 133, false);
    fixture_->drain();
    load_user_patch(app, 0);
    EXPECT_EQ(app.doc.patch().num(Key::cutoff), 900);
    EXPECT_EQ(app.doc.patch().str_(Key::mode), "am");
    EXPECT_EQ(app.doc.patch().num(Key::arpBpm), 200);
    EXPECT_EQ(app.doc.name(), "Dark");
    EXPECT_FALSE(app.doc.preset().has_value());
    const auto sent = fixture_->drain();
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
    expire_delete(app);
    EXPECT_FALSE(app.pop.delete_pending);
    press_delete(app, 1);
    EXPECT_EQ(app.user_patches.size(), 3u);

    press_delete(app, 2);  // DEL on another row moves the confirmation there
    EXPECT_FALSE(delete_confirming(app, 1));
    EXPECT_TRUE(delete_confirming(app, 2));
    app.now = 13.0;
    const std::string status = app.pop.status;
    press_delete(app, 2);
    ASSERT_EQ(app.user_patches.size(), 2u);
    EXPECT_EQ(app.user_patches[1].name, "b");
    EXPECT_FALSE(app.pop.delete_pending);
    EXPECT_EQ(app.pop.status, status) << "a delete does not change the status";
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

    App& failing = start(false);
    failing.set_param_num("lvl2", 50, true);
    failing.doc.rename("");
    copy_code(failing);
    EXPECT_EQ(failing.pop.status, "Copy the code from the box above, then send it to anyone.");
    EXPECT_TRUE(failing.pop.export_open);
    EXPECT_EQ(failing.pop.export_text, patch_to_code(failing.doc.patch(), "Custom patch"));
}

TEST_F(PopoverTest, ApplyJsonImportsAListLoadsACodeOrRefusesGarbage) {
    write_library_file(R"([{"name":"Pad","p":{"lvl2":1}}])");
    App& app = start();
    const P before = app.doc.patch();

    app.pop.export_text = "\n\xE2\x80\x83 [{\"name\":\"Pad\",\"p\":{\"lvl2\":\"300\"}},{\"name\":\"New\",\"p\":{}}] \n";
    apply_json(app);
    EXPECT_EQ(app.pop.status, "Imported 2 patches.");
    ASSERT_EQ(app.user_patches.size(), 2u);
    EXPECT_EQ(app.user_patches[0].params, (PatchParams{{Key::lvl2, 100.0}}));
    EXPECT_TRUE(app.doc.patch() == before) << "importing does not change the sound";
    EXPECT_EQ(read_file(library()), patches_json(app.user_patches));

    app.pop.export_text = "[{\"name\":\"One\",\"p\":{}}]";
    apply_json(app);
    EXPECT_EQ(app.pop.status, "Imported 1 patch.");
    app.pop.export_text = "[]";
    apply_json(app);
    EXPECT_EQ(app.pop.status, "Imported 0 patches.");

    P brass = P::init();
    apply_preset(brass, PRESETS[*find_preset("Bold Brass")]);
    app.pop.export_text = "  " + patch_to_code(brass, "Bold Brass") + "\n";
    apply_json(app);
    EXPECT_EQ(app.pop.status, "Loaded 'Bold Brass' from the code.");
    EXPECT_EQ(app.doc.name(), "Bold Brass (shared)");
    EXPECT_EQ(app.doc.patch().num(Key::fmEnvAtk), 0.18);
    EXPECT_EQ(app.user_patches.size(), 3u) << "a code does not touch the library";

    const P loaded = app.doc.patch();
    for (const char* garbage : {"", "{}", "hello", "[1,", "#p="}) {
        app.pop.export_text = garbage;
        apply_json(app);
        EXPECT_EQ(app.pop.status, "That text is not a valid patch list.") << garbage;
        EXPECT_TRUE(app.doc.patch() == loaded);
        EXPECT_EQ(app.user_patches.size(), 3u);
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

TEST_F(PopoverTest, UnreadableLibraryIsKeptAndTheStatusSaysWhere) {
    write_library_file("not json at all");
    App& app = start();
    EXPECT_TRUE(app.user_patches.empty());
    open(app, 1);
    app.pop.name_edit = "First";
    save_current_patch(app);
    const std::string kept = app.pop.library_file.kept_as;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(app.pop.status, "Saved. The old patches file could not be read, so it was kept as " + kept + ".");
    EXPECT_EQ(read_file(library().parent_path() / kept), "not json at all");
}

TEST_F(PopoverTest, DescribeTitleFollowsPresetLibraryAndEdits) {
    write_library_file(R"([{"name":"Mine","p":{}}])");
    App& app = start();
    app.doc.load_preset(*find_preset("Snare"));
    DescribeIntro d = describe_intro(app);
    EXPECT_EQ(d.title, "Snare");
    EXPECT_EQ(d.intro, *preset_story("Snare"));

    app.set_param_num("cutoff", 2000, true);  // turning a knob clears the preset
    ASSERT_FALSE(app.doc.preset().has_value());
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Snare (tweaked)");
    EXPECT_EQ(d.intro, std::string(*preset_story("Snare")) +
                           " You have moved knobs since loading it, so the ingredients below read the CURRENT sound.");

    load_user_patch(app, 0);
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Mine");
    EXPECT_EQ(d.intro, "Your saved patch. Here is what shapes the sound right now:");

    app.doc.rename("Surprise");
    d = describe_intro(app);
    EXPECT_EQ(d.title, "Custom patch");
    EXPECT_EQ(d.intro, "A patch in progress. Here is what shapes the sound right now:");
}

TEST_F(PopoverTest, SurpriseLoadsARandomPolyPatchNamedSurprise) {
    App& app = start();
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
