// Shared plumbing of the custom widgets: item registration, cursors, keyboard focus, this frame's
// keys and the wheel gesture.
#pragma once

#include <span>

#include <imgui.h>

namespace tessaphon::ui {

// One key event of the frame, as the window system reported it (GLFW key code, press/repeat/
// release, modifiers) and when (seconds on the window clock).
struct KeyEvent {
    int key = 0;
    int action = 0;  // GLFW_PRESS, GLFW_REPEAT or GLFW_RELEASE
    int mods = 0;
    double time = 0.0;
};

// Cursor shapes beyond the toolkit's own; the window shell shows the one asked for last.
enum class Cursor { none, crosshair };
void request_cursor(Cursor c) noexcept;
Cursor take_requested_cursor() noexcept;

// What the window shell hands the widgets each frame, after the toolkit's NewFrame.
struct FrameInteraction {
    std::span<const KeyEvent> keys;  // every key event of the frame, in order
    bool wheel_gesture_began = false;  // this frame's wheel steps begin a new gesture ...
    bool wheel_on_control = false;     // ... that began on the control under the pointer
    float widget_wheel = 0.f;          // wheel steps for the control the gesture began on
    double press_time = -1.0;          // stamp of the newest left-button press, -1 before any
};
void begin_frame_interaction(const FrameInteraction& in) noexcept;
void end_frame_interaction() noexcept;  // called once per frame by the shell

// Presses of a named key this frame (auto-repeats counted when `repeat`), read from the frame's
// own key events: Dear ImGui 1.86 maps a named key to the window system's code through
// GetKeyIndex, and a press and release within one frame still counts.
int key_presses(ImGuiKey key, bool repeat) noexcept;
bool shift_held() noexcept;

// When the newest left-button press happened (its own stamp, not the frame's time).
double press_time() noexcept;

// Wheel steps for a wheel-taking control. A gesture that begins with the pointer resting on the
// control turns it until the gesture pauses; one that begins elsewhere scrolls the page and
// passes over every control. `hovered` offers the control as the latch of the next gesture.
float control_wheel(ImGuiID id, ImVec2 min, ImVec2 max, bool hovered) noexcept;
// The control offered last frame (pixels), for the shell's latch decision; false if none.
bool wheel_control_rect(ImVec2& min, ImVec2& max) noexcept;

// Keyboard focus of the custom widgets: given by a click or by Tab, dropped by a click
// elsewhere or Escape. Every focusable widget calls `focusable` each frame in drawing order so
// Tab and Shift+Tab step through them.
void focusable(ImGuiID id, ImVec2 min, ImVec2 max) noexcept;
bool has_key_focus(ImGuiID id) noexcept;
void give_key_focus(ImGuiID id) noexcept;
// The focus ring shows only once the keyboard has been used on the focused widget.
bool shows_focus_ring(ImGuiID id) noexcept;
void note_keyboard_use() noexcept;
// Enter or Space on a focused pill, segment or button.
bool activated_by_key(ImGuiID id) noexcept;

// A draw-list splitter that keeps its memory across frames (a fresh one would allocate its
// channels every frame). Each call in a frame hands out a different one.
ImDrawListSplitter& frame_splitter();

// Registers an interactive rectangle at the cursor (pixels) and runs the toolkit's button
// logic; returns true when it was clicked this frame.
struct ItemState {
    ImVec2 min, max;
    bool hovered = false, held = false, clicked = false, double_clicked = false, disabled = false;
};
ItemState interactive_item(ImGuiID id, ImVec2 size);

}  // namespace tessaphon::ui
