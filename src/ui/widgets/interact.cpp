// Item plumbing shared by the widgets.
#include "ui/widgets/interact.h"

#include <imgui_internal.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace tessaphon::ui {

namespace {

constexpr int kRelease = 0, kPress = 1, kRepeat = 2;  // the window system's key actions
constexpr int kShiftMod = 0x0001;

struct Focusable {
    ImGuiID id;
    ImRect rect;
};

// State that outlives a frame. Widgets fill the current fields while drawing;
// end_frame_interaction moves the wheel offer into its `_prev` fields for the next frame to use.
struct Interaction {
    Cursor cursor = Cursor::none;
    FrameInteraction in;
    // Wheel: the control offered as the next gesture's latch, and the one latched now.
    ImGuiID offered = 0, offered_prev = 0, latched = 0;
    ImRect offered_rect, offered_rect_prev;
    // Keyboard focus.
    ImGuiID focus = 0;
    bool focus_seen = false, focus_keyboard = false, scroll_to_focus = false;
    std::vector<Focusable> order, order_prev;
};
Interaction g;

// A deque, because growing it at the back leaves references already handed out valid; a vector
// would move the splitters while an outer card still points at one.
std::deque<ImDrawListSplitter> g_splitters;
std::size_t g_splitters_used = 0;

int count_presses(int code, bool repeat) noexcept {
    int n = 0;
    for (const KeyEvent& e : g.in.keys)
        if (e.key == code && (e.action == kPress || (repeat && e.action == kRepeat))) ++n;
    return n;
}

// Tab and Shift+Tab: steps through the controls drawn this frame.
void step_focus(int steps) {
    if (g.order.empty() || steps == 0) return;
    const auto n = static_cast<int>(g.order.size());
    const auto it = std::find_if(g.order.begin(), g.order.end(), [](const Focusable& f) { return f.id == g.focus; });
    // With nothing focused the search starts just outside the list: for 5 controls, Tab goes from
    // −1 to 0 and Shift+Tab from 5 to 4.
    int at = it == g.order.end() ? (steps > 0 ? -1 : n) : static_cast<int>(it - g.order.begin());
    // The second modulo brings negative results back into range: one step back from 0 among 5
    // gives −1, then 4.
    at = ((at + steps) % n + n) % n;
    g.focus = g.order[static_cast<std::size_t>(at)].id;
    g.focus_keyboard = true;
    g.scroll_to_focus = true;
}

}  // namespace

void request_cursor(Cursor c) noexcept { g.cursor = c; }
// Taking the request clears it, so a widget has to ask again every frame it wants the shape.
Cursor take_requested_cursor() noexcept {
    const Cursor c = g.cursor;
    g.cursor = Cursor::none;
    return c;
}

void begin_frame_interaction(const FrameInteraction& in) noexcept {
    // This copies the span, not the events, so the caller's key array must stay alive until
    // end_frame_interaction.
    g.in = in;
    // This frame's widgets have not run yet, so the latch comes from last frame's offer. It then
    // holds until another gesture begins; 0 matches no control.
    if (in.wheel_gesture_began) g.latched = in.wheel_on_control ? g.offered_prev : 0;
}

int key_presses(ImGuiKey key, bool repeat) noexcept { return count_presses(ImGui::GetKeyIndex(key), repeat); }

bool shift_held() noexcept {
    if (ImGui::GetIO().KeyShift) return true;
    // The modifiers on the frame's events also catch a Shift that was let go before the frame was
    // handled.
    return std::any_of(g.in.keys.begin(), g.in.keys.end(),
                       [](const KeyEvent& e) { return e.action != kRelease && (e.mods & kShiftMod) != 0; });
}

double press_time() noexcept { return g.in.press_time; }

float control_wheel(ImGuiID id, ImVec2 min, ImVec2 max, bool hovered) noexcept {
    // When hovered areas overlap, the control drawn last replaces the earlier offer.
    if (hovered) {
        g.offered = id;
        g.offered_rect = ImRect(min, max);
    }
    return id != 0 && id == g.latched ? g.in.widget_wheel : 0.f;
}

bool wheel_control_rect(ImVec2& min, ImVec2& max) noexcept {
    if (g.offered_prev == 0) return false;
    min = g.offered_rect_prev.Min;
    max = g.offered_rect_prev.Max;
    return true;
}

// The counter restarts at the end of the frame, so splitters are reused from the next frame on and
// must be merged by then.
ImDrawListSplitter& frame_splitter() {
    if (g_splitters_used == g_splitters.size()) g_splitters.emplace_back();
    return g_splitters[g_splitters_used++];
}

void end_frame_interaction() noexcept {
    g_splitters_used = 0;
    g.offered_prev = g.offered;
    g.offered_rect_prev = g.offered_rect;
    g.offered = 0;
    // A focused widget that was not drawn this frame, a click on anything else, or Escape
    // ends keyboard focus.
    const ImGuiIO& io = ImGui::GetIO();
    if (!g.focus_seen || count_presses(ImGui::GetKeyIndex(ImGuiKey_Escape), false) > 0) g.focus = 0;
    // A click on the focused control leaves HoveredID equal to the focus, so it keeps it.
    if (io.MouseClicked[0] && ImGui::GetHoveredID() != g.focus) g.focus = 0;
    if (g.focus == 0) g.focus_keyboard = false;
    g.focus_seen = false;
    // While a text field is taking input, Tab is left to it. Otherwise Tab and Shift+Tab in one
    // frame cancel out. This runs after the focus has been dropped where needed and while `order`
    // still holds this frame's controls.
    if (!io.WantTextInput) {
        int steps = 0;
        for (const KeyEvent& e : g.in.keys)
            if (e.key == ImGui::GetKeyIndex(ImGuiKey_Tab) && e.action != kRelease)
                steps += (e.mods & kShiftMod) != 0 ? -1 : 1;
        step_focus(steps);
    }
    std::swap(g.order, g.order_prev);
    g.order.clear();
    // Drops the span so that no key event is read after the shell's array has gone.
    g.in = FrameInteraction{};
}

void focusable(ImGuiID id, ImVec2 min, ImVec2 max) noexcept {
    if (id == 0) return;
    g.order.push_back({id, ImRect(min, max)});
    // The focus moved at the end of an earlier frame, so the scroll waits until the control is
    // drawn and its rectangle is known. The 8 pixels keep it off the view's edge.
    if (id == g.focus && g.scroll_to_focus) {
        g.scroll_to_focus = false;
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        ImGui::ScrollToBringRectIntoView(w, ImRect(ImVec2(min.x, min.y - 8.f), ImVec2(max.x, max.y + 8.f)));
    }
}

// Asking also marks the focused widget as drawn. A widget that stops asking loses the focus at the
// end of the frame.
bool has_key_focus(ImGuiID id) noexcept {
    if (g.focus != id || id == 0) return false;
    g.focus_seen = true;
    return true;
}

void give_key_focus(ImGuiID id) noexcept {
    // A click that moves the focus hides the ring; a click on the control already focused leaves
    // it as it was.
    if (g.focus != id) g.focus_keyboard = false;
    g.focus = id;
    g.focus_seen = true;
}

bool shows_focus_ring(ImGuiID id) noexcept { return g.focus_keyboard && has_key_focus(id); }
void note_keyboard_use() noexcept { g.focus_keyboard = true; }

bool activated_by_key(ImGuiID id) noexcept {
    if (!has_key_focus(id)) return false;
    if (key_presses(ImGuiKey_Enter, false) + key_presses(ImGuiKey_KeyPadEnter, false) + key_presses(ImGuiKey_Space, false) == 0)
        return false;
    note_keyboard_use();
    return true;
}

ItemState interactive_item(ImGuiID id, ImVec2 size) {
    ItemState s;
    s.min = ImGui::GetCursorScreenPos();
    s.max = ImVec2(s.min.x + size.x, s.min.y + size.y);
    const ImRect bb(s.min, s.max);
    ImGui::ItemSize(bb);
    s.disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    // ItemSize has already advanced the layout, so a clipped item still takes its space; it
    // returns with just its rectangle and disabled flag set.
    if (!ImGui::ItemAdd(bb, id)) return s;
    s.clicked = ImGui::ButtonBehavior(bb, id, &s.hovered, &s.held, ImGuiButtonFlags_PressedOnClickRelease);
    s.double_clicked = s.hovered && ImGui::GetIO().MouseDoubleClicked[0];
    return s;
}

}  // namespace tessaphon::ui
