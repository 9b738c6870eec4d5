// One frame of the window, in its fixed order: polling, ticks, the content column, overlays.
#include <algorithm>
#include <cstdlib>

#include "ui/app/app.h"
#include "ui/app/frame_steps.h"
#include "ui/app/layout_dump.h"
#include "ui/app/shot.h"
#include "ui/app/stats_dump.h"
#include "ui/kb_section/kb_section.h"
#include "ui/kb_section/setup_menu.h"
#include "ui/lessons/lessons.h"
#include "ui/panels/panels.h"
#include "ui/popovers/popovers.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/viz/viz.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

namespace {

// A one-sentence account of how the sound is made, under everything else.
constexpr std::string_view kFooter =
    "Built natively in C++: a six operator phase modulation voice with feedback loops runs sample-accurately on a "
    "real-time audio thread, every modulation runs at audio rate, and nothing is loaded from outside.";

// Window margins and the gaps between the header, the stage and the keyboard card (points).
constexpr float kSide = 18.f, kTop = 14.f, kBottom = 12.f, kGap = 14.f, kStageGap = 10.f;

std::uint64_t g_patch_written = ~std::uint64_t{0};  // the revision VOREL_PATCH holds

// The window top to bottom: the header, the stage (visualisations, tabs, panels, performance
// rows, footer; it scrolls when the window is too short for all of it) and the keyboard card
// pinned to the bottom edge, so the keys and the header never leave the window.
void central_panel(App& app) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, app.pal.bg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pt(kSide, kTop));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##central", nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float width = std::min(avail, pt(1240.f));
    const float margin = std::max((avail - width) * 0.5f, 0.f);
    const float column_x = top_left.x + margin;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(kGap, kGap));

    ImGui::SetCursorScreenPos(ImVec2(column_x, top_left.y));
    draw_header(app, width);
    app.pop.header_bottom = ImGui::GetItemRectMax().y;

    const float window_bottom = vp->WorkPos.y + vp->WorkSize.y;
    const float kb_top = window_bottom - pt(kBottom) - kb_section_height();
    const float stage_top = app.pop.header_bottom + pt(kStageGap);
    const float stage_h = std::max(kb_top - pt(kStageGap) - stage_top, pt(120.f));

    // The stage spans the window's width, so its scrollbar sits at the edge and the column keeps
    // its place whether the scrollbar shows or not.
    ImGui::SetCursorScreenPos(ImVec2(vp->WorkPos.x, stage_top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.f, 0.f));
    ImGui::BeginChild("##stage", ImVec2(vp->WorkSize.x, stage_h), false, ImGuiWindowFlags_NoBackground);
    if (const auto scroll = parse_env_number(std::getenv("VOREL_SHOT_SCROLL")))
        ImGui::SetScrollY(static_cast<float>(*scroll) * ui_scale());
    ImGui::SetCursorScreenPos(ImVec2(column_x, ImGui::GetCursorScreenPos().y));
    ImGui::BeginGroup();
    draw_viz(app, width);
    draw_tabs(app, width);
    draw_panels(app, width);
    draw_perform_section(app, width);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - pt(kGap - 8.f));
    wrapped_item(sans(10.5f), app.pal.dim, kFooter, width);
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0.f, pt(4.f)));
    ImGui::EndChild();
    ImGui::PopStyleVar();

    ImGui::SetCursorScreenPos(ImVec2(column_x, kb_top));
    draw_kb_section(app, width);
    ImGui::PopStyleVar();
    ImGui::End();
}

}  // namespace

void App::update(double now_s) {
    now = now_s;
    spots.clear();
    offscreen.clear();
    if (theme == Theme::automatic) system_theme.poll(now);
    pal = apply_theme(theme, system_theme.dark());
    shot_step(*this);
    if (midi) midi_status = midi->status();
    poll_midi_controllers(*this);
    if (audio) {
        audio->check_device();  // notices a lost output within 2 s and says so on stderr
        device_status = audio->device_status();
        audio->poll_snapshot();
        snap = audio->snapshot();
    }
    cmds->collect();
    poll_results(*this);
    update_readouts(*this);
    tick_demo(*this, now);
    tick_lesson(*this, now);
    doc.tick(now, ImGui::IsMouseDown(0) || ImGui::IsMouseDown(1), ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1));
    handle_history_keys(*this, ImGui::GetIO().WantTextInput);
    handle_typing_keys(*this);
    central_panel(*this);
    draw_kb_help(*this);
    draw_popovers(*this);
    draw_setup_menu(*this);
    draw_lessons(*this);
    if (!layout_path.empty() && frame_count >= 2) write_layout_if_changed(layout_path, spots);
    if (const char* patch_path = std::getenv("VOREL_PATCH"); patch_path != nullptr && doc.rev() != g_patch_written) {
        if (write_patch(patch_path, doc.patch())) g_patch_written = doc.rev();
    }
    if (const char* stats_path = std::getenv("VOREL_STATS")) write_stats_if_changed(stats_path, snap);
    ++frame_count;
    end_frame_interaction();
}

}  // namespace tessaphon::ui
