// Dragging a loop's depth badge, and the wheel over it.
#include "ui/panels/loop_depth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

// Turns a drag or a wheel turn over a badge's rectangle into a change of that loop's depth. The
// press stores the loop, its depth and the pointer height in rack.loop_drag, each held frame
// computes the depth from that stored start, and release clears it. The result is clamped to
// 0..100 and reaches the document only when it differs from the depth passed in.
bool loop_depth_control(Frame& app, std::size_t loop, int depth, ImVec2 min, ImVec2 max) {
    static constexpr std::array<std::string_view, 4> kSpots = {"#loop-1", "#loop-2", "#loop-3", "#loop-4"};
    if (loop >= kSpots.size()) return false;
    RackState& rack = app.rack;
    ImGui::PushID(static_cast<int>(loop));
    const ImGuiID id = ImGui::GetID("loop_depth");
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(min);
    const ItemState item = interactive_item(id, ImVec2(max.x - min.x, max.y - min.y));
    app.spot(kSpots[loop], item.min, item.max);
    if (item.hovered || item.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    tooltip("Feedback depth: drag up or down, or turn the wheel");
    if (ImGui::IsItemActivated()) rack.loop_drag = LoopDrag{loop, depth, ImGui::GetIO().MousePos.y};
    int wanted = depth;
    if (item.held && rack.loop_drag && rack.loop_drag->loop == loop) {
        const float moved = (rack.loop_drag->start_y - ImGui::GetIO().MousePos.y) / ui_scale();  // points, up is +
        // Measuring from the start keeps rounding from piling up frame by frame: a start at 40
        // dragged 12 points up gives 52.
        wanted = rack.loop_drag->start_depth + static_cast<int>(std::lround(moved));
    } else if (const float steps = control_wheel(id, item.min, item.max, item.hovered); steps != 0.f) {
        wanted = depth + static_cast<int>(std::lround(steps * 5.f));
    }
    // Other badges are not held either, so the loop check stops them from ending this drag.
    if (!item.held && rack.loop_drag && rack.loop_drag->loop == loop) rack.loop_drag.reset();
    wanted = std::clamp(wanted, 0, 100);
    if (wanted != depth) app.doc.set_loop_depth(loop, wanted);
    ImGui::PopID();
    ImGui::SetCursorScreenPos(cursor);
    return item.hovered;
}

}  // namespace tessaphon::ui
