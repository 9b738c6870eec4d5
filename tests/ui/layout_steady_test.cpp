// Texts that come and go never move a control: the status line, the MIC message, the tap and
// recording readouts, an XY axis bound to a knob with a long label, the audio button's words and
// a lost audio device's message, which keeps to the header's one row.
// Whole App frames drawn headless; positions read from the spots the frame records.
#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>

#include "ui/app/app.h"
#include "ui/headless_ui.h"

namespace tessaphon::ui {
namespace {

class LayoutSteady : public ::testing::Test {
protected:
    void SetUp() override {
        testing::begin_headless_ui(ImVec2(1340.f, 1700.f));  // tall enough that the performance rows are in view
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frames(App& app, int n = 3) {
        for (int i = 0; i < n; ++i) testing::step_frame(app, now_);
    }
    static std::map<std::string, ImVec4> where(const App& app) {
        std::map<std::string, ImVec4> out;
        for (const Spot& s : app.spots) out[std::string(s.key)] = ImVec4(s.min.x, s.min.y, s.max.x, s.max.y);
        return out;
    }
    double now_ = 0.0;
};

TEST_F(LayoutSteady, ReadoutsAndAxisBindingsMoveNoControl) {
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    frames(app);
    const auto before = where(app);
    for (const char* key : {"#xy", "#learn", "micLevel", "#mic", "#tap", "arpBpm", "#rec", "#bounce", "bounceBars", "volume",
                            "#keys", "#oct-up"})
        ASSERT_TRUE(before.count(key)) << key << " was not drawn";

    app.set_status("now move any knob: the pad X axis will play it, a long status line to push things along", true);
    app.axis_pending = 'x';
    app.kb.mic_msg = "No microphone found on this device";
    app.tap_msg = "tap...";
    app.tap_at = now_;
    app.rec_time = "nothing captured";
    app.bounce_msg = "bouncing 3.2s";
    app.muted = true;
    app.device_status =
        "Audio device lost (the sound server went away while a stream was running, error 32: broken pipe). "
        "Press the audio button to reconnect.";
    frames(app);
    const auto lost = where(app);
    ASSERT_TRUE(lost.count("#device-status")) << "the loss is not shown";
    const ImVec4 msg = lost.at("#device-status"), mode = before.at("#mode-fm");
    EXPECT_LT(msg.y, mode.w) << "the loss message is below the header's row";
    EXPECT_LT(msg.z, mode.x) << "the loss message runs into the mode strip";
    for (const auto& [key, r] : before) {
        if (key.starts_with("#status")) continue;
        ASSERT_TRUE(lost.count(key)) << key << " went away while the device was lost";
        EXPECT_EQ(lost.at(key).x, r.x) << key << " moved sideways while the device was lost";
        EXPECT_EQ(lost.at(key).y, r.y) << key << " moved up or down while the device was lost";
    }
    app.device_status.clear();
    app.axis_pending.reset();
    app.xy.x = "pitchAmt";
    app.xy.y = "fmEnvAmt";
    frames(app);
    const auto after = where(app);
    for (const auto& [key, r] : before) {
        if (key.starts_with("#status")) continue;
        ASSERT_TRUE(after.count(key)) << key << " went away";
        const ImVec4 a = after.at(key);
        EXPECT_EQ(a.x, r.x) << key << " moved sideways";
        EXPECT_EQ(a.y, r.y) << key << " moved up or down";
    }
}

}  // namespace
}  // namespace tessaphon::ui
