// The real program in a private X display with a private PulseAudio null sink, driven by
// xdotool: finds controls through the layout table the window writes (VOREL_LAYOUT),
// clicks and types, and records what reaches the sink.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/pitch.h"
#include "record/scratch_dir.h"
#include "support/pulse_server.h"
#include "support/xvfb_server.h"

namespace tessaphon::testing {

using namespace std::chrono_literals;

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int cx() const { return static_cast<int>((x0 + x1) / 2); }
    int cy() const { return static_cast<int>((y0 + y1) / 2); }
};

// Pitch and level of successive 2048-frame windows (hop 1024) of a mono recording.
struct Frame {
    double time_s, hz, level;
};
inline std::vector<Frame> pitch_track(const std::vector<float>& x, double rate) {
    std::vector<Frame> out;
    constexpr std::size_t kWin = 2048, kHop = 1024;
    for (std::size_t at = 0; at + kWin <= x.size(); at += kHop) {
        const std::span<const float> w(x.data() + at, kWin);
        out.push_back({static_cast<double>(at) / rate, estimate_pitch(w, rate, 60.0, 1500.0), rms(w)});
    }
    return out;
}

inline double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class WindowSession {
public:
    WindowSession() : pulse_(dir_.path()) {}
    ~WindowSession() {
        app_.stop();
        x_.stop();
        pulse_.stop();
    }

    static bool available() {
        return PulseServer::available() && XvfbServer::available() && program_exists("xdotool");
    }

    // Empty text when the window is up and has drawn its controls, else why not.
    std::string start() {
        if (auto err = pulse_.start(); !err.empty()) return err;
        if (auto err = x_.start(dir_.sub("xvfb.log")); !err.empty()) return err;
        std::filesystem::create_directories(dir_.sub("home"));
        env_ = pulse_.client_env();
        for (std::string& e : env_) {
            if (e.rfind("HOME=", 0) == 0) e = "HOME=" + dir_.sub("home");
        }
        env_.push_back("DISPLAY=" + x_.display());
        env_.push_back("VOREL_LAYOUT=" + dir_.sub("spots.txt"));
        env_.push_back("VOREL_PATCH=" + dir_.sub("patch.txt"));
        env_.push_back("XDG_CONFIG_HOME=" + dir_.sub("config"));
        env_.push_back("XDG_DATA_HOME=" + dir_.sub("data"));
        ChildProcess::Options o;
        o.env = env_;
        o.stderr_file = dir_.sub("app.txt");
        if (auto err = app_.start({TESSAPHON_APP}, o); !err.empty()) return err;
        if (xdotool({"search", "--sync", "--name", "TESSAPHON"}, dir_.sub("window.txt")) != 0)
            return "no window appeared: " + read(dir_.sub("app.txt"));
        std::istringstream(read(dir_.sub("window.txt"))) >> window_;
        // Tall enough that every control is on screen without scrolling.
        xdotool({"windowsize", window_, "1340", "1900"});
        xdotool({"windowfocus", "--sync", window_});
        if (!spot("#keys", 20s)) return "the window never drew its keyboard: " + read(dir_.sub("app.txt"));
        return {};
    }

    // The rectangle the window drew under `key` most recently.
    std::optional<Rect> spot(const std::string& key, std::chrono::milliseconds timeout = 15s) {
        std::optional<Rect> found;
        wait_until(
            [&] {
                std::istringstream lines(read(dir_.sub("spots.txt")));
                std::string name;
                Rect r;
                while (lines >> name >> r.x0 >> r.y0 >> r.x1 >> r.y1) {
                    if (name == key) {
                        found = r;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    bool has_spot(const std::string& key) { return spot(key, 0ms).has_value(); }

    // The current patch as the window wrote it (VOREL_PATCH): the value under `key`, as text.
    std::string param(const std::string& key) {
        std::istringstream lines(read(dir_.sub("patch.txt")));
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
        return {};
    }
    double param_num(const std::string& key) {
        const std::string v = param(key);
        return v.empty() ? std::nan("") : std::stod(v);
    }
    // Waits until the patch file changes (or `timeout`); true when it did.
    bool patch_changes(const std::string& before, std::chrono::milliseconds timeout = 3s) {
        return wait_until([&] { return read(dir_.sub("patch.txt")) != before; }, timeout);
    }
    std::string patch_text() { return read(dir_.sub("patch.txt")); }
    const std::string& window() const { return window_; }
    // The window replays button events where and in the order they happened, one change per
    // frame, so a click does not have to wait for frames.
    bool click(const std::string& key, int button = 1) {
        const auto r = spot(key);
        if (!r) return false;
        xdotool({"mousemove", "--window", window_, std::to_string(r->cx()), std::to_string(r->cy()), "sleep", "0.05",
                 "click", std::to_string(button), "sleep", "0.15"});
        return true;
    }
    void key_down(const std::string& key) { xdotool({"keydown", "--delay", "50", key}); }
    void key_up(const std::string& key) { xdotool({"keyup", "--delay", "50", key}); }

    // Records the sink's monitor (mono float) while `play` runs.
    template <typename F>
    std::vector<float> record(F play) {
        const std::string path = dir_.sub("monitor-" + std::to_string(++recordings_) + ".raw");
        ChildProcess rec;
        ChildProcess::Options o;
        o.env = pulse_.client_env();
        o.stdout_file = path;
        if (!rec.start({"parec", "-d", "ci.monitor", "--raw", "--format=float32le", "--rate=48000", "--channels=1",
                        "--latency-msec=20"},
                       o)
                 .empty())
            return {};
        wait_until([&] { std::error_code ec; return std::filesystem::file_size(path, ec) > 0 && !ec; }, 5s);
        play();
        rec.stop();
        const std::string raw = read(path);
        std::vector<float> samples(raw.size() / 4);
        std::memcpy(samples.data(), raw.data(), samples.size() * 4);
        return samples;
    }

    // Runs xdotool with these arguments on this display; its exit code.
    int xdotool(const std::vector<std::string>& args, const std::string& stdout_file = "") const {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_to_end(argv, environment_with({{"DISPLAY", x_.display()}}), 20s, stdout_file);
    }

    // A screenshot of `area` of the screen, kept as build/shots/NAME.ppm for people to look at;
    // the file's path, or empty when ImageMagick's import is missing or failed.
    std::string grab(const std::string& name, const Rect& area) const {
        std::error_code ec;
        std::filesystem::create_directories(TESSAPHON_SHOT_DIR, ec);
        return grab_to(std::string(TESSAPHON_SHOT_DIR) + "/" + name + ".ppm", area);
    }
    // The same into the session's scratch folder, for pixel checks nobody needs to keep.
    std::string probe(const Rect& area) const { return grab_to(dir_.sub("probe.ppm"), area); }

    // The sound server goes away and comes back as a fresh daemon on the same socket.
    void stop_sound_server() { pulse_.stop(); }
    std::string start_sound_server() { return pulse_.start(); }

    // Asks the program to end, as a desktop session does (SIGTERM): its exit status (128 + signal
    // when a signal ended it), nullopt when it did not end within `timeout`.
    std::optional<int> quit(std::chrono::milliseconds timeout = 5s) {
        if (app_.pid() <= 0) return app_.exit_code();
        kill(app_.pid(), SIGTERM);
        return app_.wait_exit(timeout);
    }

    const ScratchDir& dir() const { return dir_; }
    pid_t pid() const { return app_.pid(); }
    std::string log() const { return read(dir_.sub("app.txt")); }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::string grab_to(const std::string& path, const Rect& area) const {
        if (!program_exists("import")) return {};
        const int w = static_cast<int>(area.x1 - area.x0), h = static_cast<int>(area.y1 - area.y0);
        const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" +
                                 std::to_string(static_cast<int>(area.x0)) + "+" + std::to_string(static_cast<int>(area.y0));
        if (run_to_end({"import", "-window", "root", "-crop", crop, "-depth", "8", path},
                       environment_with({{"DISPLAY", x_.display()}}), 15s) != 0)
            return {};
        return path;
    }

    ScratchDir dir_;
    PulseServer pulse_;
    XvfbServer x_;
    ChildProcess app_;
    std::vector<std::string> env_;
    std::string window_;
    int recordings_ = 0;
};

}  // namespace tessaphon::testing
