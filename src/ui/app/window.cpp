// GLFW + OpenGL 3 shell: the frame loop, font scale, cursors, screenshots, settings saving.
#include "ui/app/window.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <optional>
#include <cstdio>
#include <vector>

#include "ui/app/app.h"
#include "ui/app/input_queue.h"
#include "ui/app/pacing.h"
#include "ui/app/pacing_app.h"
#include "ui/app/settings.h"
#include "ui/app/startup_clock.h"
#include "ui/style/fonts.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

namespace {

std::string g_glfw_error;
volatile std::sig_atomic_t g_stop_signal = 0;

void on_stop_signal(int) { g_stop_signal = 1; }

}  // namespace

void install_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

namespace {

void reload_font_texture() {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
}

void on_glfw_error(int, const char* text) { g_glfw_error = text != nullptr ? text : ""; }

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

// The display's refresh rate in hertz, 0 when it does not say.
double refresh_rate(GLFWwindow* w) {
    GLFWmonitor* m = glfwGetWindowMonitor(w);
    if (m == nullptr) m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m != nullptr ? glfwGetVideoMode(m) : nullptr;
    return mode != nullptr ? mode->refreshRate : 0.0;
}

// Minimised, unmapped (as window managers do on minimise) or without area: nothing to draw.
bool window_hidden(GLFWwindow* w) {
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w, &fw, &fh);
    return glfwGetWindowAttrib(w, GLFW_ICONIFIED) != 0 || glfwGetWindowAttrib(w, GLFW_VISIBLE) == 0 || fw <= 0 || fh <= 0;
}

}  // namespace

bool open_display(std::string& why) {
    glfwSetErrorCallback(on_glfw_error);
    if (glfwInit() == GLFW_TRUE) return true;
    why = g_glfw_error.empty() ? "the windowing system could not be opened" : g_glfw_error;
    return false;
}

int run_window(std::optional<audio_io::Audio> audio, std::optional<midi::Midi> midi, FrameHook* hook) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    float scale = content_scale(nullptr);
    const std::string title = hook != nullptr ? hook->title() : "TESSAPHON";
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(1340 * scale), static_cast<int>(940 * scale), title.c_str(),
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
    install_input_callbacks(window);
    ImGui_ImplOpenGL3_Init("#version 130");
    scale = content_scale(window);
    build_body_font(scale);

    const std::filesystem::path store_path = settings_path();
    SettingsStore store = load_settings(store_path);
    double saved_at = glfwGetTime();
    int status = 0;
    {
        App app(store, std::move(audio), std::move(midi));
        Cursors cursors;
        const FramePacer pacer(refresh_rate(window));
        double last_frame = -1e9;
        double last_drawn = -1e9;
        // While events wait in the queue (a slow frame let a backlog build up), frames catch up
        // without being drawn, at most this long, so gestures take effect at the pace of the
        // window's logic rather than of its drawing.
        constexpr double kCatchUpS = 0.1;
        // The first frames run at full rate while fonts and layout settle: a second after the first
        // frame has finished (it can take most of a second on a software renderer) and never fewer than
        // kSettleFrames frames, so the layout is known before the window first goes idle.
        constexpr int kSettleFrames = 30;
        constexpr double kBakePauseS = 1.0;  // seconds without input before the remaining fonts are baked
        int frames_run = 0;
        double settle_until = -1.0;
        int drawn_w = -1, drawn_h = -1;
        bool fonts_settled = false;
        bool redraw_now = false;  // a frame was computed with stand-in fonts and never shown
        bool hook_news = false;
        while (!glfwWindowShouldClose(window) && !app.quit && g_stop_signal == 0) {
            glfwPollEvents();
            if (hook != nullptr && hook->poll(app)) hook_news = true;
            if (app.quit) break;
            if (!app.shot_mode && glfwGetTime() - saved_at > 30.0) {
                app.save(store);
                save_settings(store_path, store);
                saved_at = glfwGetTime();
            }
            PaceInputs pace_in;
            pace_in.now = glfwGetTime();
            pace_in.last_frame = last_frame;
            pace_in.last_input = last_input_time();
            pace_in.next_deadline = app_next_deadline(app);
            // The fonts nothing has asked for yet are baked in the first pause of the hands: a
            // frame is due then, rather than at the idle heartbeat long after.
            if (!fonts_settled) pace_in.next_deadline = std::min(pace_in.next_deadline, last_input_time() + kBakePauseS + 0.02);
            pace_in.input_pending = input_pending() || hook_news;  // news from the hook waits for a frame
            int fb_w = 0, fb_h = 0;
            glfwGetFramebufferSize(window, &fb_w, &fb_h);
            const bool settling = frames_run < kSettleFrames || pace_in.now < settle_until;
            pace_in.animating = app_animating(app) || settling || redraw_now || fb_w != drawn_w || fb_h != drawn_h;
            redraw_now = false;
            pace_in.hidden = window_hidden(window);
            const Pace pace = pacer.next(pace_in);
            if (!pace.frame) {
                const double wait = hook != nullptr ? std::min(pace.wait_s, hook->poll_interval()) : pace.wait_s;
                if (wait > 0.0) glfwWaitEventsTimeout(wait);
                continue;
            }
            last_frame = pace_in.now;
            hook_news = false;
            ++frames_run;
            drawn_w = fb_w;
            drawn_h = fb_h;
            const FrameBatch input = trickle_input(window, app.key_events);
            if (const float s = content_scale(window); s != scale) {
                scale = s;
                build_body_font(scale);
                reload_font_texture();
                fonts_settled = false;
            } else if (!fonts_settled && !settling && input.count == 0 && !pace_in.input_pending &&
                       pace_in.now - pace_in.last_input > kBakePauseS) {
                // The first pause of the hands: bake the sizes nothing has asked for yet, in one go,
                // so no popover or lesson card waits for a bake later and no gesture meets the stall.
                if (bake_remaining_fonts()) reload_font_texture();
                fonts_settled = true;
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            before_new_frame(input);
            ImGui::NewFrame();
            after_new_frame(input, app.key_events);
            app.update(glfwGetTime());
            if (hook != nullptr) hook->after_update(app);
            if (settle_until < 0.0) settle_until = glfwGetTime() + 1.0;
            cursors.show(window, take_requested_cursor(), ImGui::GetMouseCursor());
            ImGui::Render();
            if (fonts_wanted()) {
                // The frame used a size that was not baked yet: bake it and draw the frame again
                // rather than show stand-in sizes.
                bake_wanted_fonts();
                reload_font_texture();
                redraw_now = true;
                continue;
            }
            if (!pace.draw) continue;
            if (input_pending() && pace_in.now - last_drawn < kCatchUpS) continue;
            last_drawn = pace_in.now;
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
            if (startup_timing_requested()) {
                glFinish();
                if (const auto age = process_age())
                    std::printf("first frame %.0f ms cpu %.0f ms\n", age->wall_s * 1e3, age->cpu_s * 1e3);
                std::fflush(stdout);
                break;
            }
            // Drawing can take long on a slow renderer: events that came meanwhile get their stamps now.
            glfwPollEvents();
            if (app.resize_height) {
                glfwSetWindowSizeLimits(window, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE, GLFW_DONT_CARE);
                glfwSetWindowSize(window, static_cast<int>(app.resize_width.value_or(1340) * scale),
                                  static_cast<int>(*app.resize_height * scale));
                app.resize_height.reset();
                app.resize_width.reset();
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
