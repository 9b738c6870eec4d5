// The window's input queue: events recorded by GLFW callbacks, replayed frame by frame.
#include "ui/app/input_queue.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>

#include "ui/app/input_toolkit.h"

namespace tessaphon::ui {

namespace {

std::vector<InputEvent> g_queue;
InputReplay g_replay;
double g_last_input = -1.0;
ToolkitFeed g_feed;
std::optional<std::array<double, 2>> g_cursor;  // the newest pointer motion delivered

// Where the pointer was when a button or wheel event was delivered: at the newest motion before
// it. Asking the window system (glfwGetCursorPos queries the X server) would give where the
// pointer is now, after motion that is still queued behind the event: a press followed by a
// drag within one slow frame would land at the drag's end.
void pointer_at(GLFWwindow* w, double& x, double& y) {
    if (g_cursor) {
        x = (*g_cursor)[0];
        y = (*g_cursor)[1];
    } else {
        glfwGetCursorPos(w, &x, &y);
    }
}

void push(InputEvent e) {
    g_last_input = e.time;
    g_queue.push_back(e);
}

void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (key < 0) return;
    InputEvent e{InputEvent::key, key, scancode, action, mods};
    e.time = glfwGetTime();
    push(e);
}
void on_button(GLFWwindow* w, int button, int action, int mods) {
    InputEvent e{InputEvent::button, button, 0, action, mods};
    pointer_at(w, e.x, e.y);
    e.time = glfwGetTime();
    push(e);
}
void on_cursor(GLFWwindow*, double x, double y) {
    g_cursor = std::array<double, 2>{x, y};
    InputEvent e{InputEvent::cursor};
    e.x = x;
    e.y = y;
    e.time = glfwGetTime();
    push(e);
}
void on_scroll(GLFWwindow* w, double dx, double dy) {
    InputEvent e{InputEvent::scroll};
    e.dx = dx;
    e.dy = dy;
    pointer_at(w, e.x, e.y);
    e.time = glfwGetTime();
    push(e);
}
void on_char(GLFWwindow*, unsigned c) {
    InputEvent e{InputEvent::character};
    e.ch = c;
    e.time = glfwGetTime();
    push(e);
}
void on_enter(GLFWwindow* w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    g_last_input = glfwGetTime();
}
void on_focus(GLFWwindow* w, int focused) {
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    g_last_input = glfwGetTime();
}
// The window changed size, was uncovered or came back from minimised: draw it again at once
// (an idle window otherwise sleeps), and let the layout settle as after input.
void on_window_changed(GLFWwindow*) { g_last_input = glfwGetTime(); }
void on_size(GLFWwindow* w, int, int) { on_window_changed(w); }
void on_iconify(GLFWwindow* w, int) { on_window_changed(w); }
void on_scale(GLFWwindow* w, float, float) { on_window_changed(w); }

}  // namespace

bool input_pending() noexcept { return !g_queue.empty(); }
double last_input_time() noexcept { return g_last_input; }

FrameBatch trickle_input(GLFWwindow* w, std::vector<KeyEvent>& keys) {
    keys.clear();
    std::optional<PixelRect> wheel_widget;
    if (ImVec2 min, max; ImGui::GetCurrentContext() != nullptr && wheel_control_rect(min, max))
        wheel_widget = PixelRect{min.x, min.y, max.x, max.y};
    const FrameBatch batch = g_replay.take(g_queue, wheel_widget);
    for (std::size_t i = 0; i < batch.count; ++i) {
        const InputEvent& e = g_queue[i];
        switch (e.kind) {
            case InputEvent::key:
                ImGui_ImplGlfw_KeyCallback(w, e.code, e.scancode, e.action, e.mods);
                keys.push_back({e.code, e.action, e.mods, e.time});
                break;
            case InputEvent::character: ImGui_ImplGlfw_CharCallback(w, e.ch); break;
            case InputEvent::button:
            case InputEvent::scroll:
            case InputEvent::cursor: break;  // the pointer, buttons and the page's wheel are set around NewFrame
        }
    }
    g_queue.erase(g_queue.begin(), g_queue.begin() + static_cast<std::ptrdiff_t>(batch.count));
    return batch;
}

void before_new_frame(const FrameBatch& input) { g_feed.before_new_frame(ImGui::GetIO(), input, input_pending()); }

void after_new_frame(const FrameBatch& input, const std::vector<KeyEvent>& keys) {
    ToolkitFeed::after_new_frame(ImGui::GetIO(), input);
    FrameInteraction in;
    in.keys = keys;
    in.wheel_gesture_began = input.wheel_gesture_began;
    in.wheel_on_control = input.wheel == WheelLatch::widget;
    in.widget_wheel = static_cast<float>(input.widget_dy);
    in.press_time = g_replay.last_press(0);
    begin_frame_interaction(in);
}

void install_input_callbacks(GLFWwindow* w) {
    glfwSetKeyCallback(w, on_key);
    glfwSetCharCallback(w, on_char);
    glfwSetMouseButtonCallback(w, on_button);
    glfwSetCursorPosCallback(w, on_cursor);
    glfwSetScrollCallback(w, on_scroll);
    glfwSetWindowFocusCallback(w, on_focus);
    glfwSetCursorEnterCallback(w, on_enter);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
    glfwSetWindowRefreshCallback(w, on_window_changed);
    glfwSetFramebufferSizeCallback(w, on_size);
    glfwSetWindowIconifyCallback(w, on_iconify);
    glfwSetWindowContentScaleCallback(w, on_scale);
    g_last_input = glfwGetTime();  // the first frames settle the layout
}

}  // namespace tessaphon::ui
