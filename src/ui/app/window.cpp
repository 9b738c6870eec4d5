// GLFW + OpenGL 3 shell: input recording, font scale, cursors, screenshots, settings saving.
#include "ui/app/window.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/app/app.h"
#include "ui/app/settings.h"
#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

namespace {

std::string g_glfw_error;

void on_glfw_error(int, const char* text) { g_glfw_error = text != nullptr ? text : ""; }

// Dear ImGui 1.86 reads key state once per frame, so a key pressed and released between two
// frames would never be seen. Releases of keys pressed since the last frame are held back and
// handed over after the frame that saw the press; every event is also kept, in order, for
// the App's own key handling.
struct InputLog {
    std::vector<KeyEvent> frame_events;
    std::vector<int> pressed_since_frame;
    std::vector<std::pair<int, int>> deferred_releases;  // (key, mods)
    std::vector<int> deferred_scancodes;
};
InputLog g_input;

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    if (key < 0) return;
    g_input.frame_events.push_back({key, action, mods});
    auto& pressed = g_input.pressed_since_frame;
    if (action == GLFW_PRESS) pressed.push_back(key);
    if (action == GLFW_RELEASE && std::find(pressed.begin(), pressed.end(), key) != pressed.end()) {
        g_input.deferred_releases.emplace_back(key, mods);
        g_input.deferred_scancodes.push_back(scancode);
        return;
    }
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}

void flush_deferred(GLFWwindow* w) {
    for (std::size_t i = 0; i < g_input.deferred_releases.size(); ++i) {
        const auto [key, mods] = g_input.deferred_releases[i];
        ImGui_ImplGlfw_KeyCallback(w, key, g_input.deferred_scancodes[i], GLFW_RELEASE, mods);
    }
    g_input.deferred_releases.clear();
    g_input.deferred_scancodes.clear();
}

void install_callbacks(GLFWwindow* w) {
    glfwSetKeyCallback(w, on_key);
    glfwSetCharCallback(w, ImGui_ImplGlfw_CharCallback);
    glfwSetMouseButtonCallback(w, ImGui_ImplGlfw_MouseButtonCallback);
    glfwSetScrollCallback(w, ImGui_ImplGlfw_ScrollCallback);
    glfwSetWindowFocusCallback(w, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetCursorEnterCallback(w, ImGui_ImplGlfw_CursorEnterCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

float content_scale(GLFWwindow* w) {
    float x = 1.f, y = 1.f;
    if (w != nullptr)
        glfwGetWindowContentScale(w, &x, &y);
    else if (GLFWmonitor* m = glfwGetPrimaryMonitor())
        glfwGetMonitorContentScale(m, &x, &y);
    return std::clamp(std::max(x, y), 1.f, 4.f);
}

class Cursors {
public:
    Cursors() {
        crosshair_ = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
        hand_ = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
        vresize_ = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
        hresize_ = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
        ibeam_ = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    }
    ~Cursors() {
        for (GLFWcursor* c : {crosshair_, hand_, vresize_, hresize_, ibeam_})
            if (c != nullptr) glfwDestroyCursor(c);
    }
    void show(GLFWwindow* w, Cursor custom, ImGuiMouseCursor imgui) {
        GLFWcursor* want = nullptr;
        if (custom == Cursor::crosshair) want = crosshair_;
        else if (imgui == ImGuiMouseCursor_Hand) want = hand_;
        else if (imgui == ImGuiMouseCursor_ResizeNS) want = vresize_;
        else if (imgui == ImGuiMouseCursor_ResizeEW) want = hresize_;
        else if (imgui == ImGuiMouseCursor_TextInput) want = ibeam_;
        if (want != current_) glfwSetCursor(w, want);
        current_ = want;
    }

private:
    GLFWcursor *crosshair_, *hand_, *vresize_, *hresize_, *ibeam_, *current_ = nullptr;
};

ShotImage capture(GLFWwindow* w) {
    ShotImage img;
    glfwGetFramebufferSize(w, &img.width, &img.height);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    img.rgb.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3);
    // OpenGL rows run bottom to top; the image runs top to bottom.
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* src = rgba.data() + static_cast<std::size_t>(img.height - 1 - y) * img.width * 4;
        std::uint8_t* dst = img.rgb.data() + static_cast<std::size_t>(y) * img.width * 3;
        for (int x = 0; x < img.width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return img;
}

}  // namespace

bool open_display(std::string& why) {
    glfwSetErrorCallback(on_glfw_error);
    if (glfwInit() == GLFW_TRUE) return true;
    why = g_glfw_error.empty() ? "the windowing system could not be opened" : g_glfw_error;
    return false;
}

int run_window(std::optional<audio_io::Audio> audio, std::optional<midi::Midi> midi) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    float scale = content_scale(nullptr);
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(1340 * scale), static_cast<int>(940 * scale), "TESSAPHON",
                                          nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "tessaphon: cannot open a window with OpenGL 3: %s\n", g_glfw_error.c_str());
        glfwTerminate();
        return 1;
    }
    glfwSetWindowSizeLimits(window, static_cast<int>(1300 * scale), static_cast<int>(720 * scale), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    const std::filesystem::path dir = config_dir();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    const std::string ini_path = dir.empty() ? std::string() : (dir / "imgui.ini").string();
    io.IniFilename = ini_path.empty() ? nullptr : ini_path.c_str();
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    install_callbacks(window);
    ImGui_ImplOpenGL3_Init("#version 130");
    scale = content_scale(window);
    build_fonts(scale);

    const std::filesystem::path store_path = settings_path();
    SettingsStore store = load_settings(store_path);
    double saved_at = glfwGetTime();
    int status = 0;
    {
        App app(store, std::move(audio), std::move(midi));
        Cursors cursors;
        while (!glfwWindowShouldClose(window) && !app.quit) {
            flush_deferred(window);
            glfwPollEvents();
            if (const float s = content_scale(window); s != scale) {
                scale = s;
                build_fonts(scale);
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                ImGui_ImplOpenGL3_CreateFontsTexture();
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            app.key_events.swap(g_input.frame_events);
            g_input.frame_events.clear();
            g_input.pressed_since_frame.clear();
            app.update(glfwGetTime());
            cursors.show(window, take_requested_cursor(), ImGui::GetMouseCursor());
            ImGui::Render();
            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window, &fw, &fh);
            glViewport(0, 0, fw, fh);
            const ImVec4 bg = ImGui::ColorConvertU32ToFloat4(app.pal.bg);
            glClearColor(bg.x, bg.y, bg.z, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            if (app.shot_requested) {
                app.shot_requested = false;
                app.shot_delivered = capture(window);
            }
            glfwSwapBuffers(window);
            if (app.resize_height) {
                glfwSetWindowSizeLimits(window, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
                glfwSetWindowSize(window, static_cast<int>(1340 * scale), static_cast<int>(*app.resize_height * scale));
                app.resize_height.reset();
            }
            if (!app.shot_mode && glfwGetTime() - saved_at > 30.0) {
                app.save(store);
                save_settings(store_path, store);
                saved_at = glfwGetTime();
            }
        }
        // Screenshot runs leave the user's settings alone.
        if (!app.shot_mode) {
            app.save(store);
            save_settings(store_path, store);
        }
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return status;
}

}  // namespace tessaphon::ui
