// The live captions of the FM and AM panels, and the note they talk about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "graph/graph.h"
#include "state/catalogue.h"
#include "tuning/tuning_table.h"

namespace tessaphon::ui {

// The last note played on screen: its name ("C4", "F#2") and frequency; C4 at 261.63 Hz before any.
struct CaptionNote {
    std::string name;
    double freq_hz;
};
// With a tuning, the note's frequency is the tuned one.
CaptionNote caption_note(std::optional<std::uint8_t> last_note, const TuningTable* tuning = nullptr);

// Modulation index of operator n as the FM caption shows it: 13·(level/100)², 0 for a
// non-carrier in AM mode.
double op_idx(const P& patch, const Graph& graph, int n);

std::string cap_fm(const P& patch, std::optional<std::uint8_t> last_note, const TuningTable* tuning = nullptr);
std::string cap_am(const P& patch, std::optional<std::uint8_t> last_note, const TuningTable* tuning = nullptr);

}  // namespace tessaphon::ui
