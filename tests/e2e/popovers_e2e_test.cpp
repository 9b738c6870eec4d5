// The patch manager and describe popovers in the real window on a private X server: open
// them from the header, save a patch by typing a name and Enter, close by a press outside.
// Their screenshots stay in build/shots/ for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/ppm.h"
#include "record/scratch_dir.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

// Where the header's pills and the open patch manager sit in a 1340-point-wide window.
constexpr int kDescribeX = 747, kPatchesX = 823, kPillY = 34;
constexpr int kNameFieldX = 1100, kNameFieldY = 117;
constexpr int kPop[4] = {1000, 70, 1320, 300};  // inside either popover

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PopoverWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbServer::available() || !PulseServer::available() || !program_exists("xdotool") ||
            !program_exists("import"))
            GTEST_SKIP() << "Xvfb, pulseaudio, xdotool or ImageMagick is not installed";
        pulse_.emplace(dir_.path());
        ASSERT_EQ(xvfb_.start(dir_.sub("xvfb.log")), "");
        ASSERT_EQ(pulse_->start(), "");
    }

    std::vector<std::string> env() const {
        std::map<std::string, std::optional<std::string>> changes = {
            {"DISPLAY", xvfb_.display()}, {"XDG_CONFIG_HOME", dir_.sub("config")}, {"XDG_DATA_HOME", dir_.sub("data")},
            {"VOREL_SHOT", std::nullopt}, {"VOREL_SHOT_THEME", std::nullopt}, {"VOREL_SHOT_TAB", std::nullopt},
            {"VOREL_SHOT_H", std::nullopt}, {"VOREL_SHOT_SCROLL", std::nullopt}, {"VOREL_SHOT_SEQ", std::nullopt}};
        std::vector<std::string> out;
        for (const std::string& e : pulse_->client_env())
            if (changes.count(e.substr(0, e.find('='))) == 0) out.push_back(e);
        for (const auto& [k, v] : changes)
            if (v) out.push_back(k + "=" + *v);
        return out;
    }

    int xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({{"DISPLAY", xvfb_.display()}}), 10000ms);
    }

    std::optional<Pixmap> grab(const std::string& name) const {
        const std::string path = dir_.sub(name + ".ppm");
        if (run_to_end({"import", "-window", "root", "-crop", "1340x940+0+0", "-depth", "8", path},
                       environment_with({{"DISPLAY", xvfb_.display()}}), 15000ms) != 0)
            return std::nullopt;
        return read_ppm(path);
    }

    void keep(const std::string& name) const {
        std::error_code ec;
        std::filesystem::create_directories(TESSAPHON_SHOT_DIR, ec);
        std::filesystem::copy_file(dir_.sub(name + ".ppm"), std::string(TESSAPHON_SHOT_DIR) + "/" + name + ".ppm",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    // A press and release at (x, y), repeated (a few times at most) until `done` holds:
    // a synthetic click on a bare X server now and then arrives before the window
    // has seen the pointer arrive.
    bool click_until(int x, int y, const std::function<bool()>& done) const {
        for (int attempt = 0; attempt < 4; ++attempt) {
            xdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3", "mousedown", "1", "sleep", "0.15",
                     "mouseup", "1", "sleep", "0.6"});
            if (done()) return true;
        }
        return false;
    }

    ScratchDir dir_;
    XvfbServer xvfb_;
    std::optional<PulseServer> pulse_;
};

TEST_F(PopoverWindow, SaveFromThePatchManagerThenDescribeThenCloseByAPressOutside) {
    const std::string library = dir_.sub("data/vorel/patches.json");
    std::filesystem::create_directories(dir_.sub("data/vorel"));
    std::ofstream(library) << R"([{"name":"Glass Pad","p":{"mode":"both","lvl2":30}}])";

    ChildProcess app;
    ChildProcess::Options o;
    o.env = env();
    o.stderr_file = dir_.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    ASSERT_TRUE(wait_until([&] { return xdotool({"search", "--name", "TESSAPHON"}) == 0; }, 15000ms));
    std::this_thread::sleep_for(1500ms);
    const auto base = grab("base");
    ASSERT_TRUE(base);

    std::optional<Pixmap> shot;
    const auto popover_differs_from = [&](const Pixmap& before, double share) {
        shot = grab("now");
        return shot && before.changed_share(*shot, kPop[0], kPop[1], kPop[2], kPop[3]) > share;
    };
    ASSERT_TRUE(click_until(kPatchesX, kPillY, [&] { return popover_differs_from(*base, 0.3); }))
        << "the patch manager did not open";

    // Type a name into the field and press Enter: the library file gains the entry.
    // (xdotool's "type" takes every later argument as text, so it gets a call of its own.)
    const auto saved = [&] { return read_all(library).find(R"({"name":"Window Pad","p":{)") != std::string::npos; };
    for (int attempt = 0; attempt < 4 && !saved(); ++attempt) {
        // Select the field's text (Ctrl+A), so the typed name replaces it: one key change where
        // erasing letter by letter would take two frames a letter on a slow machine.
        xdotool({"mousemove", std::to_string(kNameFieldX), std::to_string(kNameFieldY), "sleep", "0.3", "mousedown",
                 "1", "sleep", "0.15", "mouseup", "1", "sleep", "0.4", "key", "--delay", "60", "ctrl+a"});
        xdotool({"type", "--delay", "80", "Window Pad"});
        xdotool({"sleep", "0.3", "key", "--delay", "80", "Return", "sleep", "0.5"});
        wait_until(saved, 2000ms);
    }
    EXPECT_TRUE(saved()) << read_all(library);
    EXPECT_NE(read_all(library).find("Glass Pad"), std::string::npos) << "the old entry stays";
    const auto patches = grab("patches_popover");
    ASSERT_TRUE(patches);
    keep("patches_popover");

    ASSERT_TRUE(click_until(kDescribeX, kPillY, [&] { return popover_differs_from(*patches, 0.1); }))
        << "the describe panel did not replace the patch manager";
    ASSERT_TRUE(grab("describe_popover"));
    keep("describe_popover");

    // A press below the header, away from both the popover and any control (between the tabs and the
    // panels), closes it.
    EXPECT_TRUE(click_until(640, 346, [&] {
        shot = grab("closed");
        return shot && base->changed_share(*shot, kPop[0], kPop[1], kPop[2], kPop[3]) < 0.05;
    })) << "the describe panel stayed open";
    app.stop();
}

}  // namespace
}  // namespace tessaphon::testing
