// The SETUP menu in the real window, with real input: MPE on, a pressure route picked, a scale
// from the tunings folder loaded and heard, a malformed scale refused without changing anything,
// the external clock switched on; then the settings file after quit; and a start with those
// settings that plays in the remembered tuning. Screenshots of the open menu in both themes stay in build/shots/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ppm.h"
#include "e2e/window_session.h"

namespace tessaphon::testing {
namespace {

constexpr double kRate = 48000.0;
constexpr int kC3 = 48;  // the computer keyboard's "a"

// Nineteen equal steps to the octave, in cents the way scale files usually give them.
std::string nineteen_equal() {
    std::string text = "! nineteen.scl\n!\nNineteen equal steps\n 19\n!\n";
    for (int k = 1; k < 19; ++k) text += " " + std::to_string(1200.0 * k / 19.0) + "\n";
    return text + " 2/1\n";
}
// Key 48 is twelve degrees below the reference key 60 (261.63 Hz) with no keyboard mapping.
const double kTunedC3 = 261.6255653005986 * std::pow(2.0, -12.0 / 19.0);

// The median pitch of the loud windows of what "a" plays while held for 0.7 s.
double played_c3(WindowSession& s) {
    const auto x = s.record([&] {
        s.key_down("a");
        std::this_thread::sleep_for(700ms);
        s.key_up("a");
        std::this_thread::sleep_for(200ms);
    });
    std::vector<double> hz;
    for (const Frame& f : pitch_track(x, kRate))
        if (f.level > 0.01 && f.hz > 0) hz.push_back(f.hz);
    if (hz.size() < 5) return 0.0;
    std::nth_element(hz.begin(), hz.begin() + static_cast<long>(hz.size() / 2), hz.end());
    return hz[hz.size() / 2];
}

std::string setting(const std::string& json, const std::string& key) {
    std::smatch m;
    if (std::regex_search(json, m, std::regex("\"" + key + "\": \"([^\"]*)\""))) return m[1];
    return "(missing)";
}

std::optional<Pixmap> pixels(WindowSession& s, const Rect& r) {
    const std::string path = s.probe(r);
    if (path.empty()) return std::nullopt;
    return read_ppm(path);
}

// Moves to `at` and clicks, as often as needed (three times at most) until the pixels of
// `watch` change: on a bare X server a click now and then lands before the window has seen the
// pointer arrive. Only for controls whose every click changes what `watch` shows.
bool click_changing(WindowSession& s, int x, int y, const Rect& watch) {
    const auto before = pixels(s, watch);
    if (!before) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        s.xdotool({"mousemove", "--window", s.window(), std::to_string(x), std::to_string(y), "sleep", "0.3", "click",
                   "1", "sleep", "0.2"});
        const bool changed = wait_until(
            [&] {
                const auto now = pixels(s, watch);
                return now && now->width == before->width &&
                       before->changed_share(*now, 0, 0, now->width, now->height) > 0.01;
            },
            3s);
        if (changed) return true;
    }
    return false;
}
bool click_changing(WindowSession& s, const std::string& key) {
    const auto r = s.spot(key);
    return r && click_changing(s, r->cx(), r->cy(), *r);
}

// Opens the menu from its pill; the menu's rectangle around the pill and every row of it.
std::optional<Rect> open_menu(WindowSession& s) {
    const auto pill = s.spot("#setup");
    if (!pill) return std::nullopt;
    for (int attempt = 0; attempt < 3 && !s.spot("#mpe", 3s); ++attempt) s.click("#setup");
    // A new menu measures itself in its first frame and takes its place in the next: the rows
    // are where they stay once two looks a moment apart agree.
    std::optional<Rect> mpe;
    wait_until(
        [&] {
            const auto before = s.spot("#mpe", 0ms);
            std::this_thread::sleep_for(300ms);
            mpe = s.spot("#mpe", 0ms);
            return before && mpe && before->y0 == mpe->y0 && before->x0 == mpe->x0;
        },
        5s);
    const auto clock = s.spot("#ext-clock");
    if (!mpe || !clock) return std::nullopt;
    // The menu hangs next to its pill: the pill is in the picture when it is that near.
    Rect r{mpe->x0 - 40, mpe->y0 - 48, 0, clock->y1 + 90};
    if (pill->y1 < r.y0 && r.y0 - pill->y1 < 120) r.y0 = pill->y0 - 16;
    if (pill->y0 > r.y1 && pill->y0 - r.y1 < 120) r.y1 = pill->y1 + 16;
    r.x0 = std::min(r.x0, pill->x0 - 40);
    r.x0 = std::max(r.x0, 0.f);
    r.y0 = std::max(r.y0, 0.f);
    r.x1 = std::min(r.x0 + 580, 1340.f);
    r.y1 = std::min(r.y1, 1900.f);
    return r;
}

// The pointer to the empty right end of the menu's MPE row, so no tooltip covers the shot.
void away_from_controls(WindowSession& s, const Rect& menu) {
    const auto mpe = s.spot("#mpe");
    const int y = mpe ? mpe->cy() : static_cast<int>(menu.y0) + 60;
    s.xdotool({"mousemove", "--window", s.window(), std::to_string(static_cast<int>(menu.x0) + 440), std::to_string(y),
               "sleep", "0.8"});
}

void write_file(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(SetupWindow, MenuChoicesActAreRememberedAndAMalformedScaleChangesNothing) {
    if (!WindowSession::available()) GTEST_SKIP() << "Xvfb, xdotool or pulseaudio missing";

    WindowSession first;
    const std::string tunings = first.dir().sub("data/vorel/tunings");
    const std::string good = tunings + "/a-nineteen.scl", bad = tunings + "/broken.scl";
    write_file(good, nineteen_equal());
    write_file(bad, "! broken.scl\nA count that is no number\n nineteen\n 100.0\n");
    write_file(first.dir().sub("config/tessaphon/settings.json"), "{\n  \"vorel-theme\": \"light\"\n}\n");
    ASSERT_EQ(first.start(), "");

    const double plain = played_c3(first);
    ASSERT_NEAR(plain, midi_hz(kC3), 0.02 * midi_hz(kC3)) << "12-TET before any choice\n" << first.log();

    const auto menu = open_menu(first);
    ASSERT_TRUE(menu) << "the SETUP menu did not open";
    ASSERT_TRUE(click_changing(first, "#mpe")) << "MPE did not switch";
    // The route's last segment is LEVEL.
    const auto route = first.spot("#pressure-dest");
    ASSERT_TRUE(route);
    ASSERT_TRUE(click_changing(first, static_cast<int>(route->x1) - 8, route->cy(), *route)) << "no pressure route picked";

    // The folder's first scale (names sort "a-nineteen" first), heard at the next key press.
    ASSERT_TRUE(click_changing(first, "#tuning-first"));
    EXPECT_NEAR(played_c3(first), kTunedC3, 0.01 * kTunedC3) << "the scale is not what plays";

    // A malformed file typed into the path field: the menu's message line changes (what it says is
    // in the screenshot), the scale in use stays.
    const auto field = first.spot("#scl-path");
    ASSERT_TRUE(field);
    first.xdotool({"mousemove", "--window", first.window(), std::to_string(field->cx()), std::to_string(field->cy()),
                   "sleep", "0.3", "click", "1", "sleep", "0.3", "key", "--delay", "60", "ctrl+a", "BackSpace"});
    first.xdotool({"type", "--delay", "40", bad});
    const Rect message{field->x0, field->y1 + 44, field->x1 + 70, field->y1 + 80};
    const auto load = first.spot("#tuning-load");
    ASSERT_TRUE(load);
    ASSERT_TRUE(click_changing(first, load->cx(), load->cy(), message)) << "no word about the malformed scale";
    away_from_controls(first, *menu);
    first.grab("setup_menu_error_light", *menu);
    EXPECT_NEAR(played_c3(first), kTunedC3, 0.01 * kTunedC3) << "the malformed scale changed the tuning";

    ASSERT_TRUE(click_changing(first, "#ext-clock")) << "EXT CLOCK did not switch";
    away_from_controls(first, *menu);
    ASSERT_FALSE(first.grab("setup_menu_light", *menu).empty());

    ASSERT_EQ(first.quit(), 0) << first.log();
    std::string json = WindowSession::read(first.dir().sub("config/tessaphon/settings.json"));
    EXPECT_EQ(setting(json, "vorel-mpe"), "on");
    EXPECT_EQ(setting(json, "vorel-expr").rfind("level ", 0), 0u) << setting(json, "vorel-expr");
    EXPECT_EQ(setting(json, "vorel-tuning"), good);
    EXPECT_EQ(setting(json, "vorel-clock"), "ext");
}

// Settings as the test above leaves them, in the dark theme: the next start plays in the
// remembered scale and the menu shows the remembered choices.
TEST(SetupWindow, RememberedChoicesAreInUseAtTheNextStart) {
    if (!WindowSession::available()) GTEST_SKIP() << "Xvfb, xdotool or pulseaudio missing";
    WindowSession second;
    const std::string good = second.dir().sub("data/vorel/tunings/a-nineteen.scl");
    write_file(good, nineteen_equal());
    write_file(second.dir().sub("config/tessaphon/settings.json"),
               "{\n  \"vorel-clock\": \"ext\",\n  \"vorel-expr\": \"level 0.50 cutoff 0.50\",\n  \"vorel-kbm\": \"\",\n"
               "  \"vorel-mpe\": \"on\",\n  \"vorel-theme\": \"dark\",\n  \"vorel-tuning\": \"" + good + "\"\n}\n");
    ASSERT_EQ(second.start(), "");
    EXPECT_NEAR(played_c3(second), kTunedC3, 0.01 * kTunedC3) << "the remembered scale is not in use\n" << second.log();
    const auto dark_menu = open_menu(second);
    ASSERT_TRUE(dark_menu) << "the SETUP menu did not open";
    away_from_controls(second, *dark_menu);
    ASSERT_FALSE(second.grab("setup_menu_dark", *dark_menu).empty());
    EXPECT_EQ(second.quit(), 0) << second.log();
}

}  // namespace
}  // namespace tessaphon::testing
