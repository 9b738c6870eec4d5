// The window on a private X server with a PulseAudio null sink: screenshot mode, and real
// pointer input through xdotool (knob drag and reset, mode switch, theme that survives a restart).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "e2e/ppm.h"
#include "record/scratch_dir.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLightBg = 0xe4e5e0, kDarkBg = 0x141518;

// One X server and one sound server for the whole suite: the window tests only need them up.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!XvfbServer::available() || !PulseServer::available()) return;
        dir_ = new ScratchDir;
        xvfb_ = new XvfbServer;
        pulse_ = new PulseServer(dir_->path());
        up_ = xvfb_->start(dir_->sub("xvfb.log")).empty() && pulse_->start().empty();
    }
    static void TearDownTestSuite() {
        delete pulse_;
        delete xvfb_;
        delete dir_;
        pulse_ = nullptr;
        xvfb_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (!XvfbServer::available() || !PulseServer::available()) GTEST_SKIP() << "Xvfb or pulseaudio is not installed";
        ASSERT_TRUE(up_) << "the X server or the sound server did not start";
    }

    // The program's environment: this X server and sound server, and a configuration folder of its own.
    static std::vector<std::string> env(const std::string& config, std::map<std::string, std::optional<std::string>> more = {}) {
        auto base = pulse_->client_env();
        std::map<std::string, std::optional<std::string>> changes = {
            {"DISPLAY", xvfb_->display()}, {"XDG_CONFIG_HOME", config}, {"XDG_DATA_HOME", config + "/data"},
            {"VOREL_SHOT", std::nullopt}, {"VOREL_SHOT_THEME", std::nullopt}, {"VOREL_SHOT_TAB", std::nullopt},
            {"VOREL_SHOT_H", std::nullopt}, {"VOREL_SHOT_SCROLL", std::nullopt}, {"VOREL_SHOT_SEQ", std::nullopt}};
        for (auto& [k, v] : more) changes[k] = v;
        std::vector<std::string> out;
        for (const std::string& e : base) {
            const std::string name = e.substr(0, e.find('='));
            if (changes.count(name) == 0) out.push_back(e);
        }
        for (const auto& [k, v] : changes)
            if (v) out.push_back(k + "=" + *v);
        return out;
    }

    static int xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({{"DISPLAY", xvfb_->display()}}), 10000ms);
    }

    // The whole screen as a pixmap (the window sits at the top left on a bare X server).
    static std::optional<Pixmap> grab(const std::string& path) {
        if (run_to_end({"import", "-window", "root", "-crop", "1340x940+0+0", "-depth", "8", path},
                       environment_with({{"DISPLAY", xvfb_->display()}}), 15000ms) != 0)
            return std::nullopt;
        return read_ppm(path);
    }

    static void keep(const std::string& ppm, const std::string& name) {
        std::error_code ec;
        std::filesystem::create_directories(TESSAPHON_SHOT_DIR, ec);
        std::filesystem::copy_file(ppm, std::string(TESSAPHON_SHOT_DIR) + "/" + name + ".ppm",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    static inline ScratchDir* dir_ = nullptr;
    static inline XvfbServer* xvfb_ = nullptr;
    static inline PulseServer* pulse_ = nullptr;
    static inline bool up_ = false;
};

struct ShotCase {
    const char* name;
    const char* theme;
    const char* tab;
    int height;
    std::uint32_t bg;
};

class WindowShot : public Window, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(WindowShot, WritesAPixmapOfTheWindowInThePalette) {
    const ShotCase& c = GetParam();
    ScratchDir run;
    const std::string ppm = run.sub("shot.ppm");
    std::map<std::string, std::optional<std::string>> shot = {{"VOREL_SHOT", ppm}, {"VOREL_SHOT_THEME", c.theme},
                                                               {"VOREL_SHOT_TAB", c.tab}};
    if (c.height > 0) shot["VOREL_SHOT_H"] = std::to_string(c.height);
    ChildProcess app;
    ChildProcess::Options o;
    o.env = env(run.path(), shot);
    o.stderr_file = run.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    const auto code = app.wait_exit(40000ms);
    ASSERT_TRUE(code.has_value()) << "screenshot mode did not end";
    EXPECT_EQ(*code, 0);
    const auto image = read_ppm(ppm);
    ASSERT_TRUE(image.has_value()) << "no pixmap written";
    EXPECT_EQ(image->width, 1340);
    EXPECT_EQ(image->height, c.height > 0 ? c.height : 940);
    EXPECT_EQ(image->at(4, 4), c.bg) << std::hex << image->at(4, 4);
    EXPECT_EQ(image->at(image->width - 4, image->height - 4), c.bg);
    EXPECT_FALSE(std::filesystem::exists(run.sub("tessaphon/settings.json"))) << "screenshot runs leave settings alone";
    keep(ppm, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Themes, WindowShot,
    ::testing::Values(ShotCase{"light_sound", "light", "sound", 0, kLightBg}, ShotCase{"dark_sound", "dark", "sound", 0, kDarkBg},
                      ShotCase{"light_shape", "light", "shape", 0, kLightBg}, ShotCase{"dark_shape", "dark", "shape", 0, kDarkBg},
                      ShotCase{"light_space", "light", "space", 0, kLightBg}, ShotCase{"dark_space", "dark", "space", 0, kDarkBg},
                      ShotCase{"tall_light", "light", "sound", 1400, kLightBg}),
    [](const ::testing::TestParamInfo<ShotCase>& info) { return std::string(info.param.name); });

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string cx() const { return std::to_string((x0 + x1) / 2); }
    std::string cy() const { return std::to_string((y0 + y1) / 2); }
};

// The controls' rectangles as the window reports them (VOREL_LAYOUT).
std::map<std::string, Box> read_layout(const std::string& path) {
    std::map<std::string, Box> out;
    std::ifstream in(path);
    std::string key;
    Box b;
    while (in >> key >> b.x0 >> b.y0 >> b.x1 >> b.y1) out[key] = b;
    return out;
}

// Moves there, waits, clicks (or double-clicks), and moves the pointer away over empty page.
std::vector<std::string> click_at(const Box& b, int clicks = 1) {
    return {"mousemove", b.cx(), b.cy(), "sleep", "0.4", "click", "--repeat", std::to_string(clicks), "--delay", "90",
            "1", "sleep", "0.4", "mousemove", "1320", "600", "sleep", "0.8"};
}

// Knob, mode and theme through the pointer, as a person would use them.
TEST_F(Window, PointerEditsKnobsModeAndThemeAndTheThemeSurvivesARestart) {
    if (!program_exists("xdotool") || !program_exists("import")) GTEST_SKIP() << "xdotool or ImageMagick missing";
    ScratchDir run;
    ChildProcess app;
    ChildProcess::Options o;
    const std::string layout_file = run.sub("layout.txt");
    o.env = env(run.path(), {{"VOREL_LAYOUT", layout_file}});
    o.stderr_file = run.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    std::map<std::string, Box> layout;
    ASSERT_TRUE(wait_until(
        [&] {
            layout = read_layout(layout_file);
            return layout.count("det") && layout.count("#mode-am") && layout.count("#theme-dark") && layout.count("#rack-2");
        },
        20000ms))
        << "the window never reported its layout";
    xdotool({"mousemove", "1320", "600", "sleep", "0.5"});
    const auto before = grab(run.sub("before.ppm"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->at(4, 4), kLightBg);

    // DETUNE in the VOICE panel: a drag up changes it, a double-click restores the default.
    const Box knob = layout["det"];
    const int y = (knob.y0 + knob.y1) / 2;
    xdotool({"mousemove", knob.cx(), std::to_string(y), "sleep", "0.4", "mousedown", "1", "sleep", "0.3", "mousemove",
             knob.cx(), std::to_string(y - 20), "sleep", "0.3", "mousemove", knob.cx(), std::to_string(y - 45), "sleep",
             "0.4", "mouseup", "1", "sleep", "0.3", "mousemove", "1320", "600", "sleep", "0.8"});
    const auto dragged = grab(run.sub("dragged.ppm"));
    ASSERT_TRUE(dragged);
    EXPECT_GT(before->changed_share(*dragged, knob.x0, knob.y0, knob.x1, knob.y1), 0.01) << "the knob did not move";
    xdotool(click_at(knob, 2));
    const auto reset = grab(run.sub("reset.ppm"));
    ASSERT_TRUE(reset);
    EXPECT_LT(before->changed_share(*reset, knob.x0, knob.y0, knob.x1, knob.y1), 0.002) << "double-click did not reset";

    // Mode AM: the FM panel fades, its routing rack included (the operator knobs sit below the
    // first screenful).
    const Box op = layout["#rack-2"];
    xdotool(click_at(layout["#mode-am"]));
    const auto am = grab(run.sub("am.ppm"));
    ASSERT_TRUE(am);
    EXPECT_GT(before->changed_share(*am, op.x0, op.y0, op.x1, op.y1), 0.05) << "the FM panel did not dim";

    // DARK in the theme strip, then a restart keeps it.
    xdotool(click_at(layout["#theme-dark"]));
    const auto dark = grab(run.sub("dark.ppm"));
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->at(4, 4), kDarkBg);
    app.stop();
    std::ifstream settings(run.sub("tessaphon/settings.json"));
    const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"vorel-theme\": \"dark\""), std::string::npos) << text;

    ChildProcess again;
    std::filesystem::remove(layout_file);
    ASSERT_EQ(again.start({TESSAPHON_APP}, o), "");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(layout_file); }, 20000ms));
    std::this_thread::sleep_for(500ms);
    const auto restarted = grab(run.sub("restarted.ppm"));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->at(4, 4), kDarkBg);
    again.stop();
}

// Pixels of one colour (within a small tolerance per channel) inside a rectangle.
long count_colour(const Pixmap& p, std::uint32_t rgb, int x0, int y0, int x1, int y1, int tolerance = 4) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t c = p.at(x, y);
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && std::abs(static_cast<int>((c >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) <= tolerance;
            n += near;
        }
    return n;
}

// LEARN, the first tour, NEXT to its fourth step: the card spotlights the spectrum while the
// step's demonstration note plays, so the plot shows the live curve over the ghost bars.
TEST_F(Window, LessonSpotlightsTheSpectrumWhileItsNotePlays) {
    if (!program_exists("xdotool") || !program_exists("import")) GTEST_SKIP() << "xdotool or ImageMagick missing";
    ScratchDir run;
    ChildProcess app;
    ChildProcess::Options o;
    const std::string layout_file = run.sub("layout.txt");
    o.env = env(run.path(), {{"VOREL_LAYOUT", layout_file}});
    o.stderr_file = run.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    ASSERT_TRUE(wait_until([&] { return xdotool({"search", "--name", "TESSAPHON"}) == 0; }, 15000ms));
    std::map<std::string, Box> layout;
    ASSERT_TRUE(wait_until([&] { return (layout = read_layout(layout_file)).count("#spec") && layout.count("#lessons"); },
                           20000ms))
        << "the window never reported its layout";
    std::this_thread::sleep_for(1500ms);
    // LEARN sits at the right end of the explainer's heading; the card floats at the bottom right.
    // A loaded machine may drop or delay a click, so every stage waits for what it should show.
    const std::string ppm = run.sub("lesson.ppm");
    std::optional<Pixmap> shot;
    auto shows = [&](auto&& check) {
        return wait_until([&] { return (shot = grab(ppm)) && check(*shot); }, 6000ms);
    };
    const Box spec = layout["#spec"];
    const int plot[4] = {spec.x0 + 2, spec.y0 + 2, spec.x1 - 2, spec.y1 - 2};  // the spectrum plot, inside its border
    const long area = static_cast<long>(plot[2] - plot[0]) * (plot[3] - plot[1]);
    auto veiled = [](const Pixmap& p) { return p.mean(0, 0, 40, 40) < 180.0; };
    auto spotlit = [&](const Pixmap& p) {
        return count_colour(p, 0xa35200, plot[0], plot[1] - 14, plot[2], plot[1] - 2) > 300;
    };
    auto playing = [&](const Pixmap& p) { return count_colour(p, 0x13693f, plot[0], plot[1], plot[2], plot[3]) > 150; };
    xdotool({"mousemove", layout["#lessons"].cx(), layout["#lessons"].cy(), "sleep", "0.3", "click", "1"});
    ASSERT_TRUE(shows(veiled)) << "LEARN did not open the card";
    xdotool({"mousemove", "1141", "704", "sleep", "0.3", "click", "1", "sleep", "0.4"});
    for (int i = 0; i < 3; ++i) xdotool({"mousemove", "1229", "893", "sleep", "0.2", "click", "1", "sleep", "0.4"});
    ASSERT_TRUE(shows(spotlit)) << "the fourth step did not spotlight the spectrum";
    // The step's note starts after 350 ms and lasts 2.2 s; BACK and NEXT show the step again.
    for (int attempt = 0; attempt < 3 && !playing(*shot); ++attempt) {
        if (shows([&](const Pixmap& p) { return spotlit(p) && playing(p); })) break;
        xdotool({"mousemove", "1176", "893", "sleep", "0.2", "click", "1", "sleep", "0.4", "mousemove", "1229", "893",
                 "sleep", "0.2", "click", "1", "sleep", "0.5"});
    }
    ASSERT_TRUE(shot);
    keep(ppm, "lesson_spectrum_spotlight");

    EXPECT_TRUE(veiled(*shot)) << "no veil over the window";
    EXPECT_TRUE(spotlit(*shot)) << "no spotlight outline";
    EXPECT_GT(count_colour(*shot, 0xfafaf7, plot[0], plot[1], plot[2], plot[3], 0), area / 2) << "the spotlit plot is veiled";
    EXPECT_TRUE(playing(*shot)) << "no live curve";
    // Ghost bars are translucent over the live curve: their fill takes a range of blues.
    EXPECT_GT(count_colour(*shot, 0x9eb8d1, plot[0], plot[1], plot[2], plot[3], 12), 80) << "no ghost bars";
    app.stop();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Desktop, HelpAndVersionAnswerWithoutDisplayOrDevice) {
    ScratchDir run;
    const auto env = environment_with({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                       {"PULSE_SERVER", "unix:" + run.sub("none")}, {"JACK_NO_START_SERVER", "1"}});
    EXPECT_EQ(run_to_end({TESSAPHON_APP, "--help"}, env, 10000ms, run.sub("help.txt")), 0);
    EXPECT_NE(slurp(run.sub("help.txt")).find("Usage: tessaphon"), std::string::npos);
    EXPECT_EQ(run_to_end({TESSAPHON_APP, "--version"}, env, 10000ms, run.sub("version.txt")), 0);
    EXPECT_TRUE(slurp(run.sub("version.txt")).starts_with("tessaphon "));
    EXPECT_EQ(run_to_end({TESSAPHON_APP, "--bogus"}, env, 10000ms), 2);
}

TEST(Desktop, WithoutADisplayItSaysSoInOneLine) {
    ScratchDir run;
    ChildProcess app;
    ChildProcess::Options o;
    o.env = environment_with({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    o.stderr_file = run.sub("stderr.txt");
    ASSERT_EQ(app.start({TESSAPHON_APP}, o), "");
    const auto code = app.wait_exit(15000ms);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    const std::string err = slurp(run.sub("stderr.txt"));
    EXPECT_TRUE(err.starts_with("tessaphon: no display")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace tessaphon::testing
