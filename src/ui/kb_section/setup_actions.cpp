// The SETUP menu's actions and the MIDI messages the window answers.
#include "ui/kb_section/setup_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <variant>

#include "midi_in/midi.h"
#include "state/presets.h"
#include "tuning/scala.h"
#include "ui/frame/frame.h"
#include "ui/popovers/patch_actions.h"

namespace tessaphon::ui {

namespace fs = std::filesystem;

namespace {

// Carries out setup choices and answers incoming MIDI, with app.setup as the state shared by both.
// The setters record a preference and pass it on to the engine or the MIDI input, and
// apply_play_prefs restores stored preferences through those same setters. poll_midi_setup drains
// the waiting retunes, program changes and transport messages in that order, then follows the
// clock tempo. Whatever alters the tuning table also raises tuning_rev.
constexpr std::size_t kMaxListed = 500;

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// The clock's transport, while it leads: stop halts the arpeggiator or sequencer the user has
// switched on where it is, continue goes on from the step after the last one heard, start runs
// it from the top of its pattern.
void clock_transport(Frame& app, midi::Transport t) {
    // Transport messages count only while the external clock is followed; otherwise they are taken
    // from the queue and dropped.
    if (!app.setup.prefs.ext_clock) return;
    switch (t) {
    case midi::Transport::Stop:
        // Remembers the halt, so that Continue or set_ext_clock knows there is a pause to lift.
        app.setup.clock_stopped = true;
        app.send(Cmd::flag(CmdKind::ClockPause, true));
        return;
    case midi::Transport::Continue:
        if (!app.setup.clock_stopped) return;  // already running
        app.setup.clock_stopped = false;
        app.send(Cmd::flag(CmdKind::ClockPause, false));
        return;
    case midi::Transport::Start:
        app.setup.clock_stopped = false;
        // The sequencer is tested first, so with both switches on it alone gets the command.
        if (app.seq_on) app.send(Cmd::flag(CmdKind::Seq, true));
        else if (app.arp_on) app.send(Cmd::flag(CmdKind::Arp, true));
        return;
    }
}

}  // namespace

fs::path tunings_dir() {
    // Only an absolute XDG_DATA_HOME counts; an unset or relative one falls through to HOME. If
    // neither is usable the path is empty, which list_scales answers with an empty list.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return fs::path(data) / "vorel" / "tunings";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return fs::path(home) / ".local" / "share" / "vorel" / "tunings";
    return {};
}

std::vector<std::string> list_scales(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    if (dir.empty()) return out;
    // The error code overload keeps a missing folder from throwing and simply ends the loop. The
    // limit applies before sorting, so in a larger folder the directory's own order decides which
    // files are listed.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end && out.size() < kMaxListed; it.increment(ec)) {
        const fs::path& p = it->path();
        // A separate error code, so one unreadable entry is passed over without ending the scan.
        // The extension must be lower case: A.SCL is not listed.
        std::error_code file_ec;
        if (p.extension() == ".scl" && it->is_regular_file(file_ec)) out.push_back(p.filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void list_tunings_folder(SetupState& s) {
    const fs::path dir = tunings_dir();
    s.folder = list_scales(dir);
    s.folder_note = "Scala files in " + dir.string() + " are listed here.";
}

void set_mpe(Frame& app, bool on) {
    // The preference is kept even when there is no MIDI input to tell.
    app.setup.prefs.mpe = on;
    if (app.midi) app.midi->set_mpe(on);
}

void set_expr_route(Frame& app, ExprSource source, const ExprChoice& choice) {
    // The depth is limited to 0..1 before it is stored and sent, so both sides hold the same
    // value: 1.4 becomes 1.
    const ExprChoice c{choice.dest, std::clamp(choice.depth, 0.0, 1.0)};
    (source == ExprSource::Slide ? app.setup.prefs.slide : app.setup.prefs.pressure) = c;
    app.send(Cmd::expr_route(source, c.dest, c.depth));
}

// On failure only the messages change: the current table, its name and the stored paths stay, and
// false tells the caller so.
bool load_tuning_files(Frame& app, const std::string& scl_path, const std::string& kbm_path) {
    auto loaded = load_tuning(scl_path, kbm_path);
    if (auto* err = std::get_if<std::string>(&loaded)) {
        // The window names the file by its name: a folder path has no place to break in the
        // menu's line and would push the line and the reason out of sight.
        for (const std::string* path : {&scl_path, &kbm_path})
            if (!path->empty() && err->rfind(*path + ":", 0) == 0) {
                // Only the leading path is replaced, so "/s/a.scl: reason" becomes "a.scl:
                // reason". The loop must end here because the text has changed.
                err->replace(0, path->size(), file_name(*path));
                break;
            }
        app.setup.tuning_msg = *err;
        app.set_status(*err, true);
        return false;
    }
    auto& t = std::get<LoadedTuning>(loaded);
    SetupState& s = app.setup;
    s.tuning = t.table;
    // A scale without a description goes by its file name.
    s.tuning_name = t.description.empty() ? file_name(scl_path) : t.description;
    // The whole table is new, so earlier single-key retunes over MIDI no longer apply.
    s.retuned_by_midi = false;
    ++s.tuning_rev;
    s.prefs.scl_path = scl_path;
    s.prefs.kbm_path = kbm_path;
    s.tuning_msg = "Loaded " + file_name(scl_path) + (kbm_path.empty() ? "" : " with " + file_name(kbm_path));
    app.send(Cmd::set_tuning(t.table));
    app.set_status("Tuning: " + s.tuning_name, false);
    return true;
}

void reset_tuning(Frame& app) {
    SetupState& s = app.setup;
    s.tuning = TuningTable::equal_tempered();
    s.tuning_name = std::string(kEqualName);
    s.retuned_by_midi = false;
    ++s.tuning_rev;
    // With the paths cleared, apply_play_prefs has no file to load from these preferences.
    s.prefs.scl_path.clear();
    s.prefs.kbm_path.clear();
    s.tuning_msg = "Back to 12-tone equal temperament";
    app.send(Cmd::set_tuning(s.tuning));
}

void set_ext_clock(Frame& app, bool on) {
    app.setup.prefs.ext_clock = on;
    // Switching on sends nothing; the tempo follows at the next poll.
    if (on) return;
    // Handing the tempo back: whatever a MIDI stop halted goes on from where it stopped.
    if (app.setup.clock_stopped) {
        app.setup.clock_stopped = false;
        app.send(Cmd::flag(CmdKind::ClockPause, false));
    }
}

void apply_play_prefs(Frame& app, const PlayPrefs& prefs) {
    set_mpe(app, prefs.mpe);
    set_expr_route(app, ExprSource::Pressure, prefs.pressure);
    set_expr_route(app, ExprSource::Slide, prefs.slide);
    set_ext_clock(app, prefs.ext_clock);
    // Without a scale path the tuning in place is left as it is.
    if (!prefs.scl_path.empty() && !load_tuning_files(app, prefs.scl_path, prefs.kbm_path)) {
        // Not found or no longer readable: 12-TET, and the file stays remembered for next time.
        app.setup.prefs.scl_path = prefs.scl_path;
        app.setup.prefs.kbm_path = prefs.kbm_path;
    }
    // The edit fields get the requested paths even when loading failed, so the user can correct
    // them.
    app.setup.scl_edit = prefs.scl_path;
    app.setup.kbm_edit = prefs.kbm_path;
}

// Program numbers run through the presets first and then the user's patches, so program
// kPresetCount selects user patch 0. Numbers are shown counting from one, and one past both lists
// changes nothing but the status.
bool program_change(Frame& app, std::uint8_t program) {
    const std::size_t n = program;
    if (n < kPresetCount) {
        app.doc.load_preset(n);
    } else if (n - kPresetCount < app.user_patches.size()) {
        load_user_patch(app, n - kPresetCount);
    } else {
        app.set_status("Program " + std::to_string(n + 1) + ": no preset or saved patch there", false);
        return false;
    }
    app.doc.seal();
    app.set_status("Program " + std::to_string(n + 1) + ": " + app.doc.name(), false);
    return true;
}

bool follow_clock_tempo(Frame& app, double bpm) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return false;
    const double current = app.doc.patch().num(Key::arpBpm);
    // Rounded to a tenth and kept within 40..240: 123.456 becomes 123.5 and 250 becomes 240.
    const double next = std::clamp(std::round(bpm * 10.0) / 10.0, 40.0, 240.0);
    // Small clock jitter does not touch the patch: from 120.0, a tempo of 120.1 is ignored and
    // 120.2 is followed. The tiny margin lets a step of 0.2 pass despite floating-point error.
    if (std::fabs(next - current) < 0.2 - 1e-9) return false;
    return app.doc.follow_num(Key::arpBpm, next);
}

void poll_midi_setup(Frame& app) {
    if (!app.midi) return;
    midi::Midi& midi = *app.midi;
    SetupState& s = app.setup;
    // take_configured comes first in the condition, so it is called even when MPE is already on.
    if (midi.take_configured() && !s.prefs.mpe) {
        s.prefs.mpe = true;
        app.set_status("MPE on: the controller sent its zone setup", false);
    }
    std::uint8_t key = 0;
    double hz = 0.0;
    while (midi.pop_retune(key, hz)) {
        // A retune that is not positive or that the table refuses raises no revision.
        if (hz > 0.0 && s.tuning.set_key(key, hz)) {
            s.retuned_by_midi = true;
            ++s.tuning_rev;
        }
    }
    // Waiting program changes are applied in order, so the last valid one decides the patch.
    std::uint8_t program = 0;
    while (midi.pop_program(program)) program_change(app, program);
    midi::Transport t{};
    while (midi.pop_transport(t)) clock_transport(app, t);
    // The measured tempo is stored even when the clock is not followed; only the preference lets
    // it reach the patch.
    s.clock_bpm = midi.clock_bpm();
    if (s.prefs.ext_clock) follow_clock_tempo(app, s.clock_bpm);
}

}  // namespace tessaphon::ui
