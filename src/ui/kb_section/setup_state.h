// What the SETUP menu keeps: MPE and where pressure and slide go, the tuning in use, the
// external clock switch, and the menu's own fields. Window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cmd.h"
#include "tuning/tuning_table.h"

namespace tessaphon::ui {

// Where one expression source goes and how far (0..1 of the destination's full reach).
struct ExprChoice {
    ExprDest dest = ExprDest::Index;
    double depth = 0.5;
    bool operator==(const ExprChoice&) const = default;
};

// The part of the setup kept in the settings file.
struct PlayPrefs {
    bool mpe = false;
    ExprChoice pressure{ExprDest::Index, 0.5};
    ExprChoice slide{ExprDest::Cutoff, 0.5};
    std::string scl_path, kbm_path;  // empty scale: 12-tone equal temperament
    bool ext_clock = false;
    bool operator==(const PlayPrefs&) const = default;
};

inline constexpr std::string_view kEqualName = "12 equal steps, A4 440 Hz";

struct SetupState {
    PlayPrefs prefs;
    // The key table the window's pictures and labels use; the engine has its own copy.
    TuningTable tuning = TuningTable::equal_tempered();
    std::string tuning_name{kEqualName};  // the scale's description
    bool retuned_by_midi = false;         // an MTS message changed keys since the last load
    std::uint64_t tuning_rev = 0;         // bumped by every change of `tuning`

    bool menu_open = false;
    std::string scl_edit, kbm_edit;      // the path fields
    std::vector<std::string> folder;     // .scl files in the tunings folder, by name
    std::string folder_note;             // where that folder is
    std::string tuning_msg;              // the last load's result or error, shown in the menu
    bool clock_stopped = false;          // a MIDI stop came while the external clock leads
    double clock_bpm = 0.0;              // the followed tempo, 0 when no clock arrives
};

}  // namespace tessaphon::ui
