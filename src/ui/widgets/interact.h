// Shared plumbing of the custom widgets: item registration, cursors, click focus and wheel capture.
#pragma once

#include <imgui.h>

namespace tessaphon::ui {

// Cursor shapes beyond the toolkit's own; the window shell shows the one asked for last.
enum class Cursor { none, crosshair };
void request_cursor(Cursor c) noexcept;
Cursor take_requested_cursor() noexcept;

// A widget under the pointer takes the mouse wheel: the scroll area reads this the next frame.
void take_wheel() noexcept;
bool wheel_taken_last_frame() noexcept;
void end_frame_interaction() noexcept;  // called once per frame by the shell

// Keyboard focus of the custom widgets: given by a click, dropped by a click elsewhere or Escape.
bool has_key_focus(ImGuiID id) noexcept;
void give_key_focus(ImGuiID id) noexcept;
// The focus ring shows only once the keyboard has been used on the focused widget.
bool shows_focus_ring(ImGuiID id) noexcept;
void note_keyboard_use() noexcept;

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
