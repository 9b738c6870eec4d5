// The window fits the instrument: at its usual 1340 x 940 every knob of the open tab, the header
// on one row and the on-screen keys are in view without scrolling; at the smallest window
// (1300 x 720) the header and the keys still are, and nothing shows through the keyboard card.
// Read from the layout table the program writes (VOREL_LAYOUT) in screenshot mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "record/scratch_dir.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"
#include "ui/panels/control_table.h"
#include "ui/panels/panel_table.h"

namespace tessaphon::testing {
namespace {

using namespace std::chrono_literals;

struct Spot {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::map<std::string, Spot> read_spots(const std::string& path) {
    std::map<std::string, Spot> out;
    std::ifstream in(path);
    std::string key;
    Spot s;
    while (in >> key >> s.x0 >> s.y0 >> s.x1 >> s.y1) out[key] = s;
    return out;
}

// The knobs a tab draws: its panels' continuous controls, the operator cells with the FM panel.
// AM's ratio knob stands in for its rate only when the rate follows the note (not the default).
std::vector<std::string> tab_knobs(int tab) {
    std::vector<std::string> out;
    auto add = [&](std::string_view section) {
        for (const ui::KnobSpec& k : ui::section_specs(section))
            if (k.is_continuous() && k.key != "amRatio") out.emplace_back(k.key);
    };
    for (const ui::PanelRow& p : ui::tab_panels(tab)) {
        add(p.section);
        if (p.section == "fm")
            for (const char* op : {"op1", "op2", "op3", "op4", "op5", "op6"}) add(op);
    }
    return out;
}

struct FitCase {
    const char* name;
    const char* tab;
    int tab_index;
    int width, height;
    bool all_knobs;  // every knob of the tab in view (the usual size); else scrolling is allowed
};

class WindowFit : public ::testing::TestWithParam<FitCase> {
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

    // The layout table of one screenshot run of this case.
    static std::map<std::string, Spot> layout_of(const FitCase& c, const ScratchDir& run) {
        std::map<std::string, std::optional<std::string>> vars = {
            {"DISPLAY", xvfb_->display()},           {"XDG_CONFIG_HOME", run.path()},
            {"XDG_DATA_HOME", run.sub("data")},      {"VOREL_SHOT", run.sub("shot.ppm")},
            {"VOREL_SHOT_TAB", c.tab},               {"VOREL_SHOT_W", std::to_string(c.width)},
            {"VOREL_SHOT_H", std::to_string(c.height)}, {"VOREL_LAYOUT", run.sub("layout.txt")},
            {"VOREL_SHOT_THEME", std::nullopt},      {"VOREL_SHOT_SCROLL", std::nullopt},
            {"VOREL_SHOT_SEQ", std::nullopt}};
        std::vector<std::string> env;
        for (const std::string& e : pulse_->client_env())
            if (vars.count(e.substr(0, e.find('='))) == 0) env.push_back(e);
        for (const auto& [k, v] : vars)
            if (v) env.push_back(k + "=" + *v);
        ChildProcess app;
        ChildProcess::Options o;
        o.env = env;
        o.stderr_file = run.sub("stderr.txt");
        if (!app.start({TESSAPHON_APP}, o).empty()) return {};
        if (!app.wait_exit(40000ms)) return {};
        return read_spots(run.sub("layout.txt"));
    }

    static inline ScratchDir* dir_ = nullptr;
    static inline XvfbServer* xvfb_ = nullptr;
    static inline PulseServer* pulse_ = nullptr;
    static inline bool up_ = false;
};

TEST_P(WindowFit, HeaderOnOneRowKeysInViewAndNothingUnderTheKeyboard) {
    const FitCase& c = GetParam();
    ScratchDir run;
    std::map<std::string, Spot> spots = layout_of(c, run);
    ASSERT_TRUE(spots.count("#keys")) << "no keys in view; the program said: " << slurp(run.sub("stderr.txt"));
    const Spot keys = spots["#keys"];
    EXPECT_GE(keys.x0, 0.f);
    EXPECT_LE(keys.x1, static_cast<float>(c.width));
    EXPECT_GE(keys.y0, 0.f);
    EXPECT_LE(keys.y1, static_cast<float>(c.height));
    EXPECT_GE(keys.y1 - keys.y0, 100.f) << "the keys are squeezed";

    // The header: its controls share one row at the top, the volume knob included.
    const Spot mode = spots["#mode-fm"];
    for (const char* key : {"#mode-fm", "#describe", "#patches", "#surprise", "#theme-light", "#audio", "volume"}) {
        ASSERT_TRUE(spots.count(key)) << key << " is not in view";
        const Spot s = spots[key];
        EXPECT_LT(s.y0, mode.y1) << key << " is below the header's first row";
        EXPECT_GT(s.y1, mode.y0) << key << " is above the header's first row";
        EXPECT_LE(s.x1, static_cast<float>(c.width)) << key;
    }

    // The knobs of the open tab: none shows through the keyboard card; at the usual size every
    // one is in view whole (a knob cut by the scrolling area's edge is listed by its visible part).
    for (const std::string& key : tab_knobs(c.tab_index)) {
        const auto it = spots.find(key);
        if (it == spots.end()) {
            EXPECT_FALSE(c.all_knobs) << key << " is not in view";
            continue;
        }
        const Spot s = it->second;
        EXPECT_LT(s.y1, keys.y0) << key << " overlaps the keyboard card";
        EXPECT_GT(s.y0, mode.y1) << key << " overlaps the header";
        if (c.all_knobs) EXPECT_GE(s.y1 - s.y0, 60.f) << key << " is cut at the edge of the view";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, WindowFit,
    ::testing::Values(FitCase{"sound", "sound", 0, 1340, 940, true}, FitCase{"shape", "shape", 1, 1340, 940, true},
                      FitCase{"space", "space", 2, 1340, 940, true}, FitCase{"sound_smallest", "sound", 0, 1300, 720, false},
                      FitCase{"shape_smallest", "shape", 1, 1300, 720, false},
                      FitCase{"space_smallest", "space", 2, 1300, 720, false}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::testing
