// Item plumbing shared by the widgets.
#include "ui/widgets/interact.h"

#include <imgui_internal.h>

#include <deque>

namespace tessaphon::ui {

namespace {
Cursor g_cursor = Cursor::none;
bool g_wheel_now = false, g_wheel_prev = false;
ImGuiID g_focus = 0;
bool g_focus_seen = false;
bool g_focus_keyboard = false;
std::deque<ImDrawListSplitter> g_splitters;
std::size_t g_splitters_used = 0;
}  // namespace

void request_cursor(Cursor c) noexcept { g_cursor = c; }
Cursor take_requested_cursor() noexcept {
    const Cursor c = g_cursor;
    g_cursor = Cursor::none;
    return c;
}

void take_wheel() noexcept { g_wheel_now = true; }
bool wheel_taken_last_frame() noexcept { return g_wheel_prev; }

ImDrawListSplitter& frame_splitter() {
    if (g_splitters_used == g_splitters.size()) g_splitters.emplace_back();
    return g_splitters[g_splitters_used++];
}

void end_frame_interaction() noexcept {
    g_splitters_used = 0;
    g_wheel_prev = g_wheel_now;
    g_wheel_now = false;
    // A focused widget that was not drawn this frame, a click on anything else, or Escape
    // ends keyboard focus.
    const ImGuiIO& io = ImGui::GetIO();
    if (!g_focus_seen || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) g_focus = 0;
    if (io.MouseClicked[0] && ImGui::GetHoveredID() != g_focus) g_focus = 0;
    if (g_focus == 0) g_focus_keyboard = false;
    g_focus_seen = false;
}

bool has_key_focus(ImGuiID id) noexcept {
    if (g_focus != id || id == 0) return false;
    g_focus_seen = true;
    return true;
}

void give_key_focus(ImGuiID id) noexcept {
    if (g_focus != id) g_focus_keyboard = false;
    g_focus = id;
    g_focus_seen = true;
}

bool shows_focus_ring(ImGuiID id) noexcept { return g_focus_keyboard && has_key_focus(id); }
void note_keyboard_use() noexcept { g_focus_keyboard = true; }

ItemState interactive_item(ImGuiID id, ImVec2 size) {
    ItemState s;
    s.min = ImGui::GetCursorScreenPos();
    s.max = ImVec2(s.min.x + size.x, s.min.y + size.y);
    const ImRect bb(s.min, s.max);
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return s;
    s.disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    s.clicked = ImGui::ButtonBehavior(bb, id, &s.hovered, &s.held, ImGuiButtonFlags_PressedOnClickRelease);
    s.double_clicked = s.hovered && ImGui::GetIO().MouseDoubleClicked[0];
    return s;
}

}  // namespace tessaphon::ui
