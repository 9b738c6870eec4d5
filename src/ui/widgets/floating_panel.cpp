/*
 * Opens a borderless ImGui window of fixed width at a given place, and reports the rectangle it
 * took. begin_floating_panel pushes the styling and opens the window; end_floating_panel closes
 * it, pops the styling and returns the rectangle, which a caller can pass to pressed_outside. The
 * number of pushed variables sits in one file-level counter, so end a panel before beginning
 * another.
 */
#include "ui/widgets/floating_panel.h"

#include <cfloat>

#include "ui/style/fonts.h"

namespace tessaphon::ui {

namespace {
// How many style variables begin_floating_panel pushed: end pops the same (UI thread only).
int g_pushed_vars = 0;
}  // namespace

void begin_floating_panel(const char* id, const Palette& pal, ImVec2 pos, ImVec2 pivot, float width, bool flush_rows,
                          ImGuiWindowFlags extra_flags) {
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
    // Equal minimum and maximum widths pin the width, while the open height range lets auto-resize
    // follow the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.f), ImVec2(width, FLT_MAX));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, pal.panel);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.line);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pt(16.f, 14.f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, pt(12.f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, pt(1.f));
    g_pushed_vars = 3;
    if (flush_rows) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(8.f, 0.f));
        ++g_pushed_vars;
    }
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_AlwaysAutoResize | extra_flags;
    ImGui::Begin(id, nullptr, flags);
}

PanelRect end_floating_panel() {
    // Read before End, after which the current window is a different one.
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    ImGui::End();
    ImGui::PopStyleVar(g_pushed_vars);
    ImGui::PopStyleColor(2);
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

// An omitted `b` is an empty rectangle at the origin, which contains no point because the upper
// edges are exclusive.
bool pressed_outside(const PanelRect& a, const PanelRect& b) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (a.contains(m) || b.contains(m)) return false;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
        if (ImGui::IsMouseClicked(button)) return true;
    return false;
}

}  // namespace tessaphon::ui
