// The window's input queue: events recorded by GLFW callbacks, replayed frame by frame.
#include "ui/app/input_queue.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

#include <algorithm>
#include <cmath>

namespace tessaphon::ui {

namespace {

// Button events keep the pointer position and time they happened at, so a click is seen where
// it was made and double-clicks are judged by when the clicks happened, not by frame times.
struct InputEvent {
    enum Kind { key, button, scroll, character } kind;
    int code = 0, scancode = 0, action = 0, mods = 0;
    double dx = 0, dy = 0;
    unsigned ch = 0;
    double x = 0, y = 0, time = 0;
};
std::vector<InputEvent> g_queue;

struct ClickMemory {
    double time = -1.0, x = 0, y = 0;
};
std::array<ClickMemory, 5> g_last_press;

void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (key >= 0) g_queue.push_back({InputEvent::key, key, scancode, action, mods});
}
void on_button(GLFWwindow* w, int button, int action, int mods) {
    InputEvent e{InputEvent::button, button, 0, action, mods};
    glfwGetCursorPos(w, &e.x, &e.y);
    e.time = glfwGetTime();
    g_queue.push_back(e);
}
void on_scroll(GLFWwindow*, double dx, double dy) {
    InputEvent e{InputEvent::scroll};
    e.dx = dx;
    e.dy = dy;
    g_queue.push_back(e);
}
void on_char(GLFWwindow*, unsigned c) {
    InputEvent e{InputEvent::character};
    e.ch = c;
    g_queue.push_back(e);
}

}  // namespace

FrameInput trickle_input(GLFWwindow* w, std::vector<KeyEvent>& keys) {
    keys.clear();
    FrameInput frame;
    std::array<std::pair<int, int>, 32> changed{};  // (kind, code) already changed this frame
    std::size_t changed_count = 0;
    std::size_t i = 0;
    for (; i < g_queue.size(); ++i) {
        const InputEvent& e = g_queue[i];
        if (e.kind == InputEvent::key || e.kind == InputEvent::button) {
            const bool repeat = e.kind == InputEvent::key && e.action == GLFW_REPEAT;
            const std::pair<int, int> id{e.kind, e.code};
            const auto seen = changed.begin() + static_cast<std::ptrdiff_t>(changed_count);
            if (!repeat && (std::find(changed.begin(), seen, id) != seen || changed_count == changed.size())) break;
            if (!repeat) changed[changed_count++] = id;
        }
        switch (e.kind) {
            case InputEvent::key:
                ImGui_ImplGlfw_KeyCallback(w, e.code, e.scancode, e.action, e.mods);
                keys.push_back({e.code, e.action, e.mods});
                break;
            case InputEvent::button:
                ImGui_ImplGlfw_MouseButtonCallback(w, e.code, e.action, e.mods);
                frame.pointer = ImVec2(static_cast<float>(e.x), static_cast<float>(e.y));
                if (e.action == GLFW_PRESS && e.code >= 0 && e.code < 5) {
                    ClickMemory& last = g_last_press[static_cast<std::size_t>(e.code)];
                    const bool near = std::abs(e.x - last.x) < 6.0 && std::abs(e.y - last.y) < 6.0;
                    if (last.time >= 0.0 && e.time - last.time < 0.30 && near) {
                        frame.double_click[static_cast<std::size_t>(e.code)] = true;
                        last.time = -1.0;  // a third click starts a new pair
                    } else {
                        last = {e.time, e.x, e.y};
                    }
                }
                break;
            case InputEvent::scroll: ImGui_ImplGlfw_ScrollCallback(w, e.dx, e.dy); break;
            case InputEvent::character: ImGui_ImplGlfw_CharCallback(w, e.ch); break;
        }
    }
    g_queue.erase(g_queue.begin(), g_queue.begin() + static_cast<std::ptrdiff_t>(i));
    return frame;
}

void before_new_frame(const FrameInput& input) {
    if (input.pointer) ImGui::GetIO().MousePos = *input.pointer;
}

void after_new_frame(const FrameInput& input) {
    ImGuiIO& io = ImGui::GetIO();
    for (std::size_t b = 0; b < input.double_click.size(); ++b)
        if (input.double_click[b] && io.MouseClicked[b]) {
            io.MouseDoubleClicked[b] = true;
            io.MouseClickedCount[b] = 2;
        }
}

void install_input_callbacks(GLFWwindow* w) {
    glfwSetKeyCallback(w, on_key);
    glfwSetCharCallback(w, on_char);
    glfwSetMouseButtonCallback(w, on_button);
    glfwSetScrollCallback(w, on_scroll);
    glfwSetWindowFocusCallback(w, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetCursorEnterCallback(w, ImGui_ImplGlfw_CursorEnterCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

}  // namespace tessaphon::ui
