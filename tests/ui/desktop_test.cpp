/*
 * Checks how the desktop helper builds file URIs, picks a downloads folder, saves copies of a
 * recording and shows one in the file manager. The first two tests call pure functions; the rest
 * drive a Desktop object against shell scripts that stand in for the system's dialogs and openers.
 * Each of those tests writes its scripts first, starts one action, then polls until the object is
 * idle, and only then looks at the message, the copied files or the arguments a script wrote down.
 * PATH and HOME are process-wide, so the fixture swaps them before each test and puts saved values
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ui/desktop/desktop.h"

namespace tessaphon::ui {
namespace {

namespace fs = std::filesystem;

TEST(DesktopPaths, FileUriEncodesEverythingButPlainBytes) {
    // The apostrophe must be encoded too: the reveal test expects the URI between single quotes in
    // the D-Bus argument, which a raw one would end early.
    EXPECT_EQ(file_uri("/home/a b/it's 100%.wav"), "file:///home/a%20b/it%27s%20100%25.wav");
    // Encoding goes byte by byte, so the two UTF-8 bytes of é become two escapes, %C3%A9.
    EXPECT_EQ(file_uri("/tmp/r\xC3\xA9[1].wav"), "file:///tmp/r%C3%A9%5B1%5D.wav");
}

TEST(DesktopPaths, DownloadsFolderFromXdgAnswer) {
    EXPECT_EQ(downloads_folder("/home/u/Téléchargements\n", "/home/u"), fs::path("/home/u/Téléchargements"));
    // An answer equal to the home folder, with or without a trailing slash, counts as no answer,
    // as do an empty one and a relative path.
    EXPECT_EQ(downloads_folder("/home/u\n", "/home/u"), fs::path("/home/u/Downloads"));  // not configured
    EXPECT_EQ(downloads_folder("/home/u/", "/home/u"), fs::path("/home/u/Downloads"));
    EXPECT_EQ(downloads_folder("", "/home/u"), fs::path("/home/u/Downloads"));
    EXPECT_EQ(downloads_folder("relative\n", "/home/u"), fs::path("/home/u/Downloads"));
}

// A scratch folder with a recording, fake helper programs and a PATH holding only them.
class DesktopRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps tests running in parallel out of each other's folders; a
        // leftover with the same name is wiped first.
        root_ = fs::temp_directory_path() /
                ("tessaphon-desktop-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "music");
        take_ = root_ / "music" / "vorel-20260101-120000.wav";
        std::ofstream(take_) << "RIFF fake take";
        // Copied into strings because setenv below may invalidate the pointer getenv returns.
        old_path_ = std::getenv("PATH") ? std::optional<std::string>(std::getenv("PATH")) : std::nullopt;
        old_home_ = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        // Only the fakes can be found by name, so a helper that a test doesn't write counts as not
        // installed. The scripts themselves must keep to shell builtins such as echo and exit.
        setenv("PATH", (root_ / "bin").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        if (old_path_) setenv("PATH", old_path_->c_str(), 1);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
        fs::remove_all(root_);
    }

    void fake(const std::string& name, const std::string& body) {
        const fs::path file = root_ / "bin" / name;
        // The temporary stream closes at the end of this statement; a script still open for
        // writing could not be executed.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
    }

    // Polls like the frame loop until every helper and copy is done (a few seconds at most).
    std::optional<std::string> run(Desktop& desktop) {
        std::optional<std::string> said;
        // The deadline turns a helper that never finishes into a failed check below instead of a
        // hung test.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (desktop.busy() && std::chrono::steady_clock::now() < give_up) {
            // A later message replaces an earlier one; the result stays empty if no poll returns
            // any.
            if (auto message = desktop.poll()) said = message;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(desktop.busy());
        return said;
    }

    static std::string read(const fs::path& file) {
        // A missing file reads as an empty string, so an absent copy shows up as a plain mismatch.
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root_, take_;
    std::optional<std::string> old_path_, old_home_;
};

TEST_F(DesktopRun, SaveDialogChoiceGetsTheCopy) {
    const fs::path chosen = root_ / "home" / "my take.wav";
    // The fake records its arguments, then prints the chosen path on standard output, which is how
    // the dialog's answer comes back.
    fake("zenity", "echo \"$@\" > '" + (root_ / "zenity-args").string() + "'\necho '" + chosen.string() + "'");
    Desktop desktop;
    desktop.save_copy(take_);
    EXPECT_EQ(run(desktop), "saved a copy to " + chosen.string());
    EXPECT_EQ(read(chosen), "RIFF fake take");
    const std::string args = read(root_ / "zenity-args");
    EXPECT_NE(args.find("--save --confirm-overwrite"), std::string::npos) << args;
    EXPECT_NE(args.find("--filename=" + (root_ / "home" / take_.filename()).string()), std::string::npos) << args;
}

TEST_F(DesktopRun, CancelledDialogCopiesNothing) {
    // Exit status 1 means the user cancelled, so there must be no fallback copy; compare status
    // 255 further down.
    fake("zenity", "exit 1");
    Desktop desktop;
    desktop.save_copy(take_);
    EXPECT_EQ(run(desktop), std::nullopt);
    EXPECT_TRUE(fs::is_empty(root_ / "home"));
}

TEST_F(DesktopRun, KdialogWhenNoZenity) {
    const fs::path chosen = root_ / "home" / "k.wav";
    fake("kdialog", "echo '" + chosen.string() + "'");
    Desktop desktop;
    desktop.save_copy(take_);
    run(desktop);
    EXPECT_EQ(read(chosen), "RIFF fake take");
}

TEST_F(DesktopRun, WithoutDialogCopiesIntoDownloadsUnderAFreeName) {
    const fs::path downloads = root_ / "home" / "Dl";
    fake("xdg-user-dir", "echo '" + downloads.string() + "'");
    fs::create_directories(downloads);
    // Occupies the recording's own name, so the copy has to take the "-2" suffix and leave this
    // file's text untouched.
    std::ofstream(downloads / take_.filename()) << "older";
    Desktop desktop;
    desktop.save_copy(take_);
    const fs::path expected = downloads / "vorel-20260101-120000-2.wav";
    EXPECT_EQ(run(desktop), "saved a copy to " + expected.string());
    EXPECT_EQ(read(expected), "RIFF fake take");
    EXPECT_EQ(read(downloads / take_.filename()), "older");
}

TEST_F(DesktopRun, DialogThatCannotRunFallsBackToHomeDownloads) {
    fake("zenity", "exit 255");  // e.g. no display
    Desktop desktop;
    desktop.save_copy(take_);
    run(desktop);
    // SetUp makes no Downloads folder and no xdg-user-dir exists here, so the copy has to create
    // the default folder under HOME.
    EXPECT_EQ(read(root_ / "home" / "Downloads" / take_.filename()), "RIFF fake take");
}

TEST_F(DesktopRun, RevealAsksFileManagerOverDbus) {
    fake("gdbus", "echo \"$@\" > '" + (root_ / "gdbus-args").string() + "'");
    fake("xdg-open", "echo \"$@\" > '" + (root_ / "open-args").string() + "'");
    Desktop desktop;
    desktop.reveal(take_);
    run(desktop);
    const std::string args = read(root_ / "gdbus-args");
    EXPECT_NE(args.find("org.freedesktop.FileManager1.ShowItems ['" + file_uri(take_) + "']"), std::string::npos)
        << args;
    // The folder opener must stay unused once the D-Bus call has succeeded.
    EXPECT_FALSE(fs::exists(root_ / "open-args"));
}

TEST_F(DesktopRun, RevealFallsBackToOpeningTheFolder) {
    fake("gdbus", "exit 1");  // no file manager on the bus
    fake("xdg-open", "echo \"$@\" > '" + (root_ / "open-args").string() + "'");
    Desktop desktop;
    desktop.reveal(take_);
    run(desktop);
    // The opener gets the containing folder, not the recording; the newline comes from the
    // script's echo.
    EXPECT_EQ(read(root_ / "open-args"), (root_ / "music").string() + "\n");
}

}  // namespace
}  // namespace tessaphon::ui
