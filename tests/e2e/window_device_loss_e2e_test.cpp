// The window while its sound server goes away and comes back: the loss is told within 2 s on one
// line of standard error and in the header, the audio button reconnects once the server is back
// (whose fresh sink stalls before it runs: that is not a second loss), and the program still
// ends cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/window_session.h"

namespace tessaphon::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kC3 = 48;  // the A key

std::size_t lines_with(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Analysis windows of a recording that are loud and at C3.
int c3_windows(const std::vector<float>& x) {
    int n = 0;
    for (const Frame& f : pitch_track(x, 48000.0)) n += f.level > 0.01 && std::fabs(f.hz / midi_hz(kC3) - 1.0) < 0.02;
    return n;
}

// Holds C3 for a second at a time until the sink hears it: a fresh sink, and a stream reopened on
// one, stall for up to 2 s before they run.
bool c3_heard(WindowSession& s, int tries) {
    for (int i = 0; i < tries; ++i) {
        const auto heard = s.record([&] {
            s.key_down("a");
            std::this_thread::sleep_for(1000ms);
            s.key_up("a");
            std::this_thread::sleep_for(200ms);
        });
        if (c3_windows(heard) >= 10) return true;
    }
    return false;
}

TEST(WindowDeviceLoss, HeaderTellsTheLossAndTheAudioButtonReconnects) {
    if (!WindowSession::available()) GTEST_SKIP() << "Xvfb, xdotool or pulseaudio missing";
    WindowSession s;
    ASSERT_EQ(s.start(), "");
    ASSERT_TRUE(s.spot("#audio"));
    EXPECT_FALSE(s.has_spot("#device-status")) << s.log();
    ASSERT_TRUE(c3_heard(s, 4)) << "no sound before the server went away\n" << s.log();
    EXPECT_EQ(lines_with(s.log(), "Audio device lost"), 0u) << s.log();

    const auto lost_at = Clock::now();
    s.stop_sound_server();
    ASSERT_TRUE(wait_until([&] { return lines_with(s.log(), "Audio device lost (") > 0; }, 5s)) << s.log();
    const double noticed_s = std::chrono::duration<double>(Clock::now() - lost_at).count();
    EXPECT_LT(noticed_s, 2.0);
    EXPECT_TRUE(s.spot("#device-status", 3s)) << "the header does not show the loss";

    ASSERT_EQ(s.start_sound_server(), "");
    ASSERT_TRUE(s.click("#audio"));
    EXPECT_TRUE(wait_until([&] { return s.has_spot("#audio") && !s.has_spot("#device-status"); }, 5s))
        << "the header still shows the loss\n" << s.log();
    EXPECT_TRUE(c3_heard(s, 4)) << "no sound after reconnecting\n" << s.log();
    EXPECT_EQ(lines_with(s.log(), "Audio device lost"), 1u) << s.log();

    const std::optional<int> status = s.quit();
    ASSERT_TRUE(status.has_value()) << "the program hung on exit";
    EXPECT_EQ(*status, 0) << s.log();
    RecordProperty("loss_noticed_ms", static_cast<int>(noticed_s * 1000));
}

}  // namespace
}  // namespace tessaphon::testing
