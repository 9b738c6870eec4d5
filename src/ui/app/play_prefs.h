// The SETUP menu's choices in the settings store: MPE, the expression routes, the tuning files and
// the external clock switch. Each value is read on its own; anything unreadable keeps its default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/app/settings.h"
#include "ui/kb_section/setup_state.h"

namespace tessaphon::ui {

inline constexpr std::string_view kMpeKey = "vorel-mpe";          // "on" | "off"
inline constexpr std::string_view kExprKey = "vorel-expr";        // "index 0.50 cutoff 0.50": pressure, then slide
inline constexpr std::string_view kTuningKey = "vorel-tuning";    // path of the .scl file, empty for 12-TET
inline constexpr std::string_view kKbmKey = "vorel-kbm";          // path of the .kbm file, may be empty
inline constexpr std::string_view kClockKey = "vorel-clock";      // "ext" | "int"

// "index", "am", "cutoff", "level".
std::string_view dest_name(ExprDest d);
std::optional<ExprDest> parse_dest(std::string_view name);

PlayPrefs read_play_prefs(const SettingsStore& store);
void write_play_prefs(SettingsStore& store, const PlayPrefs& prefs);

}  // namespace tessaphon::ui
