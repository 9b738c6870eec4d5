// Whole App frames drawn without a window: a toolkit context with the program's fonts baked,
// and frames stepped at 60 per second with the engine's commands drained.
#pragma once

#include <imgui.h>

#include "ui/app/app.h"
#include "ui/style/fonts.h"

namespace tessaphon::ui::testing {

// Creates the toolkit context at `size` pixels; pair with ImGui::DestroyContext().
inline void begin_headless_ui(ImVec2 size) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = size;
    io.DeltaTime = 1.f / 60.f;
    build_fonts(1.f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // built once, as the renderer would
}

// One frame at `now` seconds, which it advances by a 60th; the frame's commands are handed to
// `seen` (if any) and freed.
template <typename Seen>
void step_frame(App& app, double& now, Seen&& seen) {
    ImGui::NewFrame();
    app.update(now);
    ImGui::Render();
    now += 1.0 / 60.0;
    Cmd cmd;
    while (app.cmds->pop(cmd)) {
        seen(cmd);
        cmd.free_payload();
    }
}
inline void step_frame(App& app, double& now) {
    step_frame(app, now, [](const Cmd&) {});
}

}  // namespace tessaphon::ui::testing
