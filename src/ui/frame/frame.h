// The per-frame context the drawn parts of the window work from: the patch document, the
// window's shared state and this frame's inputs. `App` owns one and composes the frame around it;
// panels, visualisations, lessons, popovers and the keyboard section see only this.
// Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "engine/snapshot.h"
#include "rt/cmd_queue.h"
#include "state/user_patches.h"
#include "ui/frame/cc_map.h"
#include "ui/kb_section/kb_state.h"
#include "ui/kb_section/setup_state.h"
#include "ui/lessons/lesson_state.h"
#include "ui/panels/rack_state.h"
#include "ui/patch/patch_doc.h"
#include "ui/popovers/pop_state.h"
#include "ui/style/palette.h"
#include "ui/style/theme.h"
#include "ui/viz/viz_state.h"
#include "ui/widgets/interact.h"

namespace tessaphon::audio_io {
class Audio;
}
namespace tessaphon::midi {
class Midi;
}

namespace tessaphon::ui {

// A rectangle drawn this frame under a parameter key (or a name like "#spec"), for lessons.
struct Spot {
    std::string_view key;
    ImVec2 min, max;
    ImGuiID window = 0;      // the window it was drawn in, so a lesson can scroll it into view
    ImVec2 whole_min, whole_max;  // the whole control, where min and max keep its visible part
};

// The FM and AM captions, rebuilt only when the patch or the caption note changes.
struct CaptionCache {
    std::uint64_t rev = ~std::uint64_t{0};
    std::optional<std::uint8_t> note;
    std::uint64_t tuning_rev = 0;
    std::string fm, am;
};

struct Frame {
    explicit Frame(std::shared_ptr<CmdQueue> queue) : doc(queue), cmds(std::move(queue)) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // A knob value; from_knob marks a hand on a knob, which also arms MIDI learn and XY assignment.
    void set_param_num(std::string_view key, double value, bool from_knob);
    // Commands to the engine; a full queue drops them.
    void send(Cmd cmd) { cmds->send(cmd); }
    // Status line: sticky lines stay until replaced.
    void set_status(std::string text, bool sticky);
    // Records a control's rectangle for the lessons (key must outlive the frame: a table string).
    void spot(std::string_view key, ImVec2 min, ImVec2 max);
    const Spot* find_spot(std::string_view key) const;
    // The same, or the control drawn this frame but scrolled wholly out of view (lessons).
    const Spot* find_drawn(std::string_view key) const;

    PatchDoc doc;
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
    bool take_fallback = false, loop_fallback = false;  // the file went to the temporary folder
    Snapshot snap;
    double sample_rate = 48000.0;
    double now = 0.0;
    std::string device_status;  // audio device problems shown in the header

    // Parts drawn by their own modules keep their state here.
    KbState kb;
    SetupState setup;  // MPE, tuning, external clock
    VizState viz;
    LessonState lesson;
    PopState pop;
    RackState rack;

    std::vector<KeyEvent> key_events;  // this frame's keys, filled by the shell before update
    std::vector<Spot> spots;           // rewritten every frame
    std::vector<Spot> offscreen;       // drawn this frame but scrolled out of view
    CaptionCache captions;

    std::shared_ptr<CmdQueue> cmds;
    // The devices, owned by the application; null in tests and benchmarks.
    audio_io::Audio* audio = nullptr;
    midi::Midi* midi = nullptr;
};

// Status and tap readouts time out (2.6 s and 1.6 s).
void expire_readouts(Frame& app);

// Undo, redo and compare with a word on the status line.
void undo_step(Frame& app);
void redo_step(Frame& app);
void toggle_compare(Frame& app);
// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, F2 for COMPARE; not while a text field takes the keys.
void handle_history_keys(Frame& app, bool typing_text);

}  // namespace tessaphon::ui
