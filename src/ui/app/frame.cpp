// One frame of the window, in its fixed order: polling, ticks, the content column, overlays.
#include <algorithm>
#include <cstdlib>

#include "ui/app/app.h"
#include "ui/app/frame_steps.h"
#include "ui/app/layout_dump.h"
#include "ui/app/shot.h"
#include "ui/kb_section/kb_section.h"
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

std::uint64_t g_patch_written = ~std::uint64_t{0};  // the revision VOREL_PATCH holds

void central_panel(App& app) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, app.pal.bg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, pt(18.f, 18.f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavFocus;
    flags &= ~ImGuiWindowFlags_NoScrollbar;
    ImGui::Begin("##central", nullptr, flags);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    if (const auto scroll = parse_env_number(std::getenv("VOREL_SHOT_SCROLL")))
        ImGui::SetScrollY(static_cast<float>(*scroll) * ui_scale());

    const float avail = ImGui::GetContentRegionAvail().x;
    const float width = std::min(avail, pt(1240.f));
    const float margin = std::max((avail - width) * 0.5f, 0.f);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(14.f, 14.f));
    ImGui::Indent(margin);
    draw_header(app, width);
    app.pop.header_bottom = ImGui::GetItemRectMax().y;
    draw_viz(app, width);
    draw_tabs(app, width);
    draw_panels(app, width);
    draw_kb_section(app, width);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - pt(14.f - 8.f));
    wrapped_item(sans(10.5f), app.pal.dim, kFooter, width);
    // The bottom margin is 40 points: the window padding gives 18, this the rest.
    ImGui::Dummy(ImVec2(0.f, pt(40.f - 18.f - 14.f)));
    ImGui::Unindent(margin);
    ImGui::PopStyleVar();
    ImGui::End();
}

}  // namespace

void App::update(double now_s) {
    now = now_s;
    spots.clear();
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
    draw_popovers(*this);
    draw_lessons(*this);
    if (!layout_path.empty() && frame_count >= 2) write_layout_if_changed(layout_path, spots);
    if (const char* patch_path = std::getenv("VOREL_PATCH"); patch_path != nullptr && doc.rev() != g_patch_written) {
        if (write_patch(patch_path, doc.patch())) g_patch_written = doc.rev();
    }
    ++frame_count;
    end_frame_interaction();
}

}  // namespace tessaphon::ui
