// Whole App frames drawn headless with a pointer: press, drag and release over the spots a
// frame records, as a hand would.
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <string_view>

#include "ui/app/app.h"
#include "ui/headless_ui.h"

namespace tessaphon::ui::testing {

class WindowPointer : public ::testing::Test {
public:
    void SetUp() override {
        begin_headless_ui(ImVec2(1340.f, 1700.f));  // tall enough that the routing is in view
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frame(App& app) {
        step_frame(app, now_, [this](const Cmd& cmd) {
            if (cmd.kind == CmdKind::SetStr && cmd.key == Key::algoGraph) ++graph_cmds_;
        });
    }
    void frames(App& app, int n) {
        for (int i = 0; i < n; ++i) frame(app);
    }
    static ImVec2 centre_of(const App& app, std::string_view key) {
        const Spot* s = app.find_spot(key);
        EXPECT_NE(s, nullptr) << key << " was not drawn";
        if (s == nullptr) return ImVec2(-100.f, -100.f);
        return ImVec2((s->min.x + s->max.x) * 0.5f, (s->min.y + s->max.y) * 0.5f);
    }
    // Press at `from`, move to `to` in a few frames, release there.
    void drag(App& app, ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        frame(app);
        io.MouseDown[0] = true;
        frame(app);
        for (int i = 1; i <= 4; ++i) {
            io.MousePos = ImVec2(from.x + (to.x - from.x) * i / 4.f, from.y + (to.y - from.y) * i / 4.f);
            frame(app);
        }
        io.MouseDown[0] = false;
        frame(app);
        frames(app, 2);
    }
    void click(App& app, ImVec2 at) { drag(app, at, at); }

    double now_ = 0.0;
    int graph_cmds_ = 0;
};

}  // namespace tessaphon::ui::testing
