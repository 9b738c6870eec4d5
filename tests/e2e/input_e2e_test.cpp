// Real keys, clicks and wheel on the running window (xdotool on Xvfb): a click without movement
// leaves a knob alone, arrows, Home and End turn a clicked knob, Tab walks the controls and
// Enter, Space and Escape act on the focused one, taps keep their own times, and a wheel
// gesture turns a knob only when it began on it. Drags, double-clicks and repeated keys also at
// slow frames: the program stopped for 300 ms of every 350 ms, so whole gestures arrive between
// two frames.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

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

// Holds the program stopped for 300 ms of every 350 ms while alive (about 3 frames a second).
class SlowFrames {
public:
    explicit SlowFrames(pid_t pid)
        : thread_([this, pid] {
              while (!done_) {
                  kill(pid, SIGSTOP);
                  std::this_thread::sleep_for(300ms);
                  kill(pid, SIGCONT);
                  std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~SlowFrames() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Runs xdotool while the program is stopped, so everything it does arrives within one frame.
void while_stopped(WindowSession& s, const std::vector<std::string>& args) {
    kill(s.pid(), SIGSTOP);
    s.xdotool(args);
    std::this_thread::sleep_for(100ms);
    kill(s.pid(), SIGCONT);
    std::this_thread::sleep_for(800ms);
}

TEST_F(Input, DragsAndDoubleClicksAtSlowFramesActAsAtFullRate) {
    s.xdotool({"windowsize", s.window(), "1340", "940", "sleep", "0.8"});
    const auto det = s.spot("det");
    ASSERT_TRUE(det);
    const std::string x = std::to_string(det->cx()), y = std::to_string(det->cy());
    // Press on DETUNE, two moves of 30 px 100 ms apart, release.
    const auto drag = [&](const char* dy) {
        s.xdotool({"mousemove", x, y, "sleep", "0.3", "mousedown", "1", "sleep", "0.1", "mousemove_relative", "--", "0",
                   dy, "sleep", "0.1", "mousemove_relative", "--", "0", dy, "sleep", "0.1", "mouseup", "1"});
    };
    const double start = s.param_num("det");
    drag("-30");
    std::this_thread::sleep_for(600ms);
    const double up = s.param_num("det") - start;
    ASSERT_GT(up, 5.0) << "a drag at full frame rate did not turn DETUNE";
    {
        const SlowFrames slow(s.pid());
        drag("30");
        std::this_thread::sleep_for(1500ms);
    }
    std::this_thread::sleep_for(600ms);
    EXPECT_NEAR(s.param_num("det"), start, 0.05) << "the same drag down at slow frames did not undo the drag up";

    // A double-click resets DETUNE, also when both clicks arrive within one frame.
    drag("-30");
    std::this_thread::sleep_for(600ms);
    ASSERT_NE(s.param_num("det"), start);
    s.xdotool({"mousemove", x, y, "sleep", "0.5"});
    while_stopped(s, {"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_EQ(s.param_num("det"), 14.0) << "a double-click within one frame did not reset DETUNE";

    // Two presses of a key within one frame are two steps, as at full rate.
    keys({"Up", "Up"});
    const double step2 = s.param_num("det") - 14.0;
    ASSERT_GT(step2, 0.0) << "Up at full rate did not turn the clicked DETUNE";
    while_stopped(s, {"key", "--delay", "20", "Down", "Down"});
    EXPECT_NEAR(s.param_num("det"), 14.0, 1e-9) << "a key press within one frame was lost";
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
