// The application object: the current patch, the window's state and the single path by which
// edits reach the engine. Owned by the window thread for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "audio_io/audio.h"
#include "engine/snapshot.h"
#include "midi_in/midi.h"
#include "rt/cmd_queue.h"
#include "state/catalogue.h"
#include "state/seq_pattern.h"
#include "state/user_patches.h"
#include "ui/app/settings.h"
#include "ui/kb_section/kb_state.h"
#include "ui/lessons/lesson_state.h"
#include "ui/panels/rack_state.h"
#include "ui/popovers/pop_state.h"
#include "ui/style/palette.h"
#include "ui/style/system_theme.h"
#include "ui/style/theme.h"
#include "ui/viz/viz_state.h"

namespace tessaphon::ui {

// One key event of the frame, as GLFW reported it (key code, press/repeat/release, modifiers).
struct KeyEvent {
    int key = 0;
    int action = 0;  // GLFW_PRESS, GLFW_REPEAT or GLFW_RELEASE
    int mods = 0;
};

// A rectangle drawn this frame under a parameter key (or a name like "#spec"), for lessons.
struct Spot {
    std::string_view key;
    ImVec2 min, max;
};

// A screenshot delivered by the window shell: rows top to bottom, RGB bytes.
struct ShotImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The FM and AM captions, rebuilt only when the patch or the caption note changes.
struct CaptionCache {
    std::uint64_t rev = ~std::uint64_t{0};
    std::optional<std::uint8_t> note;
    std::string fm, am;
};

struct App {
    // Device side: both optional so that tests and benchmarks run without sound hardware.
    App(SettingsStore store, std::optional<audio_io::Audio> audio, std::optional<midi::Midi> midi);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // One frame's work between the toolkit's NewFrame and Render (time in seconds).
    void update(double now_s);
    // Writes the three persistent values into the store.
    void save(SettingsStore& store) const;

    // The only ways the patch changes (see the rules in params.cpp).
    void set_param_num(std::string_view key, double value, bool from_knob);
    void set_param_str(std::string_view key, std::string_view value);
    void set_param_val(std::string_view key, const PVal& value);
    bool knob_parked(std::string_view key) const;
    void commit_seq(const SeqPattern& steps);
    void load_preset(std::size_t index);
    void apply_patch_diff(std::string_view name, const std::vector<std::pair<std::string, PVal>>& list);

    // Commands to the engine; a full queue drops them.
    void send(Cmd cmd);
    // Status line: sticky lines stay until replaced.
    void set_status(std::string text, bool sticky);
    // Records a control's rectangle for the lessons (key must outlive the frame: a table string).
    void spot(std::string_view key, ImVec2 min, ImVec2 max);
    const Spot* find_spot(std::string_view key) const;

    // --- state (window thread only) ---
    P patch;
    std::uint64_t patch_rev = 0;  // bumped by every change of `patch`
    std::optional<std::size_t> preset;
    std::string patch_name = "Init Patch";
    UserLibrary user_patches;  // the user's library, loaded at start, written after every change
    Theme theme = Theme::light;
    bool muted = false;
    int popover = 0;  // 0 none, 1 patch manager, 2 describe
    Palette pal;
    int tab = 0;      // SOUND, SHAPE, SPACE
    std::string status;
    double status_at = 0.0;
    bool status_sticky = false;
    std::string tap_msg;
    double tap_at = 0.0;
    std::vector<double> taps;  // milliseconds
    std::string midi_status;
    CcMap cc_map;
    int learn = 0;  // 0 idle, 1 armed (touch a knob), 2 waiting for a controller
    std::optional<std::string> learn_key;
    XyAxes xy;
    std::optional<char> axis_pending;
    bool seq_on = false, arp_on = false, rec_on = false;
    std::string rec_time, take_label, bounce_msg, loop_label;
    std::optional<std::string> take_path, loop_path;
    Snapshot snap;
    double sample_rate = 48000.0;
    double now = 0.0;
    unsigned shot_frame = 0;

    // Parts drawn by their own modules keep their state here.
    KbState kb;
    VizState viz;
    LessonState lesson;
    PopState pop;
    RackState rack;

    // Frame plumbing shared with the window shell.
    std::vector<KeyEvent> key_events;  // this frame's keys, filled by the shell before update
    std::vector<Spot> spots;           // rewritten every frame
    CaptionCache captions;
    std::string layout_path;           // VOREL_LAYOUT: where to write the controls' rectangles
    unsigned frame_count = 0;
    bool shot_mode = false;            // VOREL_SHOT set
    std::string shot_path;
    bool shot_requested = false;       // shell: capture after rendering this frame
    std::optional<ShotImage> shot_delivered;
    std::optional<int> resize_height;  // shell: set the window's inner height (points)
    bool quit = false;                 // shell: close the window
    SystemTheme system_theme;
    std::string device_status;         // audio device problems shown in the header

    std::shared_ptr<CmdQueue> cmds;
    std::optional<audio_io::Audio> audio;
    std::optional<midi::Midi> midi;
};

// Status and tap readouts time out (2.6 s and 1.6 s).
void expire_readouts(App& app);
// "SAVE 1.2 MB" / "SAVE 640 kB" size text of a take or loop.
std::string size_text(std::uintmax_t bytes);

}  // namespace tessaphon::ui
