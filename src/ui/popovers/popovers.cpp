// The floating area both popovers share, its closing rule, and SURPRISE.
#include "ui/popovers/popovers.h"

#include <algorithm>

#include <imgui.h>

#include "state/surprise.h"
#include "ui/frame/frame.h"
#include "ui/popovers/patch_actions.h"
#include "ui/style/text.h"
#include "ui/widgets/floating_panel.h"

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
    begin_floating_panel(app.popover == 1 ? "##patch-manager" : "##describe", app.pal,
                         ImVec2(vp->WorkPos.x + vp->WorkSize.x - pt(16.f), top), ImVec2(1.f, 0.f), width, true);
    const float inner = width - 2.f * pt(16.f);
    if (app.popover == 1)
        draw_patches_pop(app, inner);
    else
        draw_describe_pop(app, inner);
    const PanelRect area = end_floating_panel();
    // A press anywhere below the header and outside the area closes it; presses on the
    // header (where the pills that open popovers live) never do.
    if (pressed_outside(area) && ImGui::GetIO().MousePos.y > app.pop.header_bottom) app.popover = 0;
}

void surprise(Frame& app) {
    // One seed per press, drawn from a generator seeded once from the system.
    thread_local WyRand seeds = surprise_rng();
    WyRand rng{seeds.next()};
    app.doc.apply_diff("Surprise", surprise_diff(rng), "SURPRISE");
}

}  // namespace tessaphon::ui
