// The floating area both popovers share, its closing rule, and SURPRISE.
#include "ui/popovers/popovers.h"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "state/surprise.h"
#include "ui/frame/frame.h"
#include "ui/popovers/patch_actions.h"
#include "ui/style/text.h"

namespace tessaphon::ui {

void cap_label(Frame& app, std::string_view text, float width) {
    wrapped_item(sans(10.5f), app.pal.dim, text, width, pt(15.2f));
}

void draw_popovers(Frame& app) {
    poll_library(app);
    sync_popover(app);
    if (app.popover == 0) return;

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = std::min(vp->WorkSize.x - pt(32.f), pt(app.popover == 1 ? 340.f : 380.f));
    // Scrolled far enough, the header leaves the window: the area then stays at its top.
    const float top = std::max(app.pop.header_bottom, vp->WorkPos.y) + pt(8.f);
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x - pt(16.f), top), ImGuiCond_Always, ImVec2(1.f, 0.f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.f), ImVec2(width, FLT_MAX));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, app.pal.panel);
    ImGui::PushStyleColor(ImGuiCol_Border, app.pal.line);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pt(16.f, 14.f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, pt(12.f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, pt(1.f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(8.f, 0.f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::Begin(app.popover == 1 ? "##patch-manager" : "##describe", nullptr, flags);
    const float inner = width - 2.f * pt(16.f);
    if (app.popover == 1)
        draw_patches_pop(app, inner);
    else
        draw_describe_pop(app, inner);
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
    ImGui::End();
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);

    // A press anywhere below the header and outside the area closes it; presses on the
    // header (where the pills that open popovers live) never do.
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool inside = mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        if (ImGui::IsMouseClicked(button) && !inside && mouse.y > app.pop.header_bottom) app.popover = 0;
}

void surprise(Frame& app) {
    // One seed per press, drawn from a generator seeded once from the system.
    thread_local WyRand seeds = surprise_rng();
    WyRand rng{seeds.next()};
    app.doc.apply_diff("Surprise", surprise_diff(rng), "SURPRISE");
}

}  // namespace tessaphon::ui
