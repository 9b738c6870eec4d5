// Real keys, clicks and wheel on the running window (xdotool on Xvfb): a click without movement
// leaves a knob alone, arrows, Home and End turn a clicked knob, Tab walks the controls and
// Enter, Space and Escape act on the focused one, taps keep their own times, and a wheel
// gesture turns a knob only when it began on it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "e2e/window_session.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        if (!WindowSession::available()) GTEST_SKIP() << "Xvfb, pulseaudio or xdotool is not installed";
        ASSERT_EQ(s.start(), "");
        ASSERT_TRUE(wait_until([&] { return !s.param("det").empty(); }, 10s)) << "VOREL_PATCH was never written";
    }
    // Keys go to the focused window, each held 50 ms.
    void keys(std::initializer_list<std::string> names) {
        for (const std::string& k : names) s.xdotool({"key", "--delay", "50", k});
        std::this_thread::sleep_for(400ms);
    }
    void click(const Rect& r) {
        s.xdotool({"mousemove", std::to_string(r.cx()), std::to_string(r.cy()), "sleep", "0.3", "click", "1", "sleep", "0.4"});
    }
    WindowSession s;
};

TEST_F(Input, KeysTurnAClickedKnobAndActOnFocusedSegmentsAndPills) {
    const auto det = s.spot("det");
    ASSERT_TRUE(det);
    const double start = s.param_num("det");
    // Three plain clicks after moving there: the value stays.
    for (int i = 0; i < 3; ++i) {
        s.xdotool({"mousemove", std::to_string(det->cx()), std::to_string(det->cy() - 25 + 10 * i), "click", "1", "sleep", "0.4"});
    }
    EXPECT_EQ(s.param_num("det"), start) << "a click without movement changed DETUNE";

    keys({"Up", "Up"});
    const double up = s.param_num("det");
    EXPECT_GT(up, start);
    keys({"Home"});
    const double lo = s.param_num("det");
    EXPECT_LT(lo, up);
    EXPECT_LE(lo, start);
    keys({"End"});
    const double hi = s.param_num("det");
    EXPECT_GT(hi, up);
    keys({"Down"});
    EXPECT_LT(s.param_num("det"), hi);
    // Escape lets go: arrows no longer reach it.
    const double held = s.param_num("det");
    keys({"Escape", "Up", "Up"});
    EXPECT_EQ(s.param_num("det"), held);

    // Mode strip: click FM, Tab to AM and press Enter, Tab to FM+AM and press Space.
    const auto fm = s.spot("#mode-fm");
    ASSERT_TRUE(fm);
    click(*fm);
    EXPECT_EQ(s.param("mode"), "fm");
    keys({"Tab", "Return"});
    EXPECT_EQ(s.param("mode"), "am");
    keys({"Tab", "space"});
    EXPECT_EQ(s.param("mode"), "both");
    keys({"shift+Tab", "shift+Tab", "Return"});
    EXPECT_EQ(s.param("mode"), "fm") << "Shift+Tab did not step back";
    keys({"Escape", "Return"});
    EXPECT_EQ(s.param("mode"), "fm");

    // A pill: SURPRISE by Enter after Tab reached it from the theme strip's neighbour.
    const auto surprise = s.spot("#theme-light");
    ASSERT_TRUE(surprise);
    click(*surprise);  // focus on LIGHT; Shift+Tab goes back to SURPRISE
    const std::string before = s.patch_text();
    keys({"shift+Tab", "Return"});
    EXPECT_TRUE(s.patch_changes(before)) << "Enter on the focused SURPRISE pill did nothing";
}

TEST_F(Input, TheWheelTurnsOnlyAKnobItBeganOn) {
    // The window at its usual height scrolls. Start the gesture over the page edge, above DETUNE
    // in its column, and scroll the page down so the knob passes under the pointer.
    s.xdotool({"windowsize", s.window(), "1340", "940", "sleep", "0.8"});
    const auto det = s.spot("det");
    ASSERT_TRUE(det);
    const double det_before = s.param_num("det");
    const int y = std::max(40, det->cy() - 160);
    s.xdotool({"mousemove", std::to_string(det->cx()), std::to_string(y), "sleep", "0.6", "click", "--repeat", "12",
               "--delay", "60", "5", "sleep", "0.8"});
    const auto moved = s.spot("det");
    ASSERT_TRUE(moved);
    EXPECT_LT(moved->y0, det->y0 - 40) << "the page did not scroll";
    EXPECT_EQ(s.param_num("det"), det_before) << "a page scroll turned DETUNE";

    // After a pause, a gesture that begins on the knob turns it and the page stays.
    s.xdotool({"mousemove", std::to_string(moved->cx()), std::to_string(moved->cy()), "sleep", "0.8", "click",
               "--repeat", "3", "--delay", "60", "4", "sleep", "0.6"});
    EXPECT_GT(s.param_num("det"), det_before) << "the wheel on DETUNE did not turn it";
    const auto still = s.spot("det");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->y0, moved->y0) << "the page scrolled under a knob gesture";
}

}  // namespace
}  // namespace tessaphon::testing
