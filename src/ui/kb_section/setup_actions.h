// What the SETUP menu does, without drawing: MPE and its routes, tuning files, the external
// clock, and the MIDI messages that reach the window (configuration, program change, tuning
// changes, clock and transport). Each goes through the engine's commands; window thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/kb_section/setup_state.h"

namespace tessaphon::ui {

struct Frame;

// $XDG_DATA_HOME/vorel/tunings, else ~/.local/share/vorel/tunings; empty when neither is known.
std::filesystem::path tunings_dir();
// The .scl files of a folder, by file name, at most 500; an unreadable folder lists nothing.
std::vector<std::string> list_scales(const std::filesystem::path& dir);
// Lists the tunings folder into the menu's state, with the line that says where it is.
void list_tunings_folder(SetupState& s);

void set_mpe(Frame& app, bool on);
void set_expr_route(Frame& app, ExprSource source, const ExprChoice& choice);

// Loads a scale and optional mapping and installs it. A file that cannot be read or parsed
// gives one line naming the file and the line, on the status line and in the menu, and
// changes nothing. Returns whether the tuning changed.
bool load_tuning_files(Frame& app, const std::string& scl_path, const std::string& kbm_path);
// Back to 12-tone equal temperament.
void reset_tuning(Frame& app);

void set_ext_clock(Frame& app, bool on);

// Start of the run: the remembered choices go to the engine and the MIDI input (a tuning file
// that no longer loads leaves 12-TET and says why).
void apply_play_prefs(Frame& app, const PlayPrefs& prefs);

// Once a frame: an MPE configuration message switched MPE on, program changes, MTS changes to
// the window's copy of the tuning, and the external clock's tempo and transport.
void poll_midi_setup(Frame& app);

// Program change N: factory preset N, then the user library in the manager's order. Through the
// patch document, so undo brings the previous sound back. False when N names nothing.
bool program_change(Frame& app, std::uint8_t program);

// The tempo the external clock gives, applied when it differs from the patch's by 0.2 BPM or more
// (rounded to 0.1 BPM, within the tempo knob's range), outside the undo history: following a
// clock is not an edit. False when nothing changed.
bool follow_clock_tempo(Frame& app, double bpm);

}  // namespace tessaphon::ui
