// Panel table and grid arithmetic.
#include "ui/panels/panel_table.h"

#include <algorithm>
#include <cmath>

namespace tessaphon::ui {

// Holds the titles, help texts and layout settings of the panels on three tabs, and works out how
// panels flow into a grid. tab_panels picks a table, and grid_columns turns a width into a column
// count of the kind grid_column_width and grid_layout take. The functions keep no state, so each
// result follows from the arguments and the constant tables.
const std::array<PanelRow, 4> SOUND_PANELS = {{
    {"CARRIER", "car", "The tone you start from. Everything FM and AM do is done to this wave.", 0, false, 170.f},
    {"VOICE", "voice",
     "UNISON stacks detuned copies of the note and spreads them across the stereo field: the classic hoover trick. "
     "SUB adds a sine one octave down for weight. MONO and LEGATO play one voice at a time and glide between "
     "overlapping notes.",
     0, false, 184.f},
    {"FM MODULATOR", "fm", "", 1, true},
    {"AM MODULATOR", "am", "", 2, false, 184.f},
}};

const std::array<PanelRow, 4> SHAPE_PANELS = {{
    {"LOUDNESS ENVELOPE", "env", "How each note starts, settles and fades: attack, decay, sustain, release.", 3, false},
    {"FILTER", "flt",
     "Tames or shapes the brightness that FM and AM create, one filter per voice. KEY TRK moves the cutoff with the "
     "note you play, and the envelope pushes it away from the knob in cents: ENV AMT sets how far and which way, ATK, "
     "DEC and SUS shape the sweep. LP24 is the steep double slope.",
     3, true},
    {"LFO 1", "lfo", "A slow modulator for movement: vibrato, tremolo, or a wobble on FM index, AM depth or the filter.",
     3, false},
    {"LFO 2 + MOTION", "lfo2",
     "A second modulator. S&H holds a fresh random value every cycle, so the target steps instead of waving. DRIFT is "
     "a slow random walk on the operator levels, so long notes breathe instead of standing still.",
     3, false},
}};

const std::array<PanelRow, 5> SPACE_PANELS = {{
    {"CHARACTER", "char",
     "One amount, three flavors: TUBE saturates warm, FOLD reflects peaks back down into buzz, CRUSH steps the signal "
     "into lo-fi grit. TILT tips the whole tone darker or brighter.",
     3, false},
    {"CHORUS", "cho", "The ensemble thickener: two short delays drift against each other in stereo, so one voice reads as many.",
     3, false},
    {"DELAY", "dly", "Echoes: TIME sets the gap, FEEDBACK how many repeats survive, MIX how loud they are.", 3, false},
    {"REVERB", "verb",
     "A room around the sound: SIZE sets how big, DAMP how soft its walls. FREEZE loops the tail forever, so anything "
     "you play piles up into an endless drone.",
     3, false},
    {"PUMP", "pump",
     "Sidechain feel: the whole mix ducks and swells in time with the arp tempo, the pulse of dance music without the "
     "kick.",
     3, false},
}};

// Any number other than 1 or 2 gives the sound panels. The span points into a table that lives for
// the whole run.
std::span<const PanelRow> tab_panels(int tab) {
    if (tab == 1) return SHAPE_PANELS;
    if (tab == 2) return SPACE_PANELS;
    return SOUND_PANELS;
}

int grid_columns(float width_pt) {
    // Each column needs 232 points plus a 14 point gap, and adding one gap to the width makes up
    // for the last column having none: 478 points give 2 columns, 477 give 1.
    return std::max(1, static_cast<int>(std::floor((width_pt + 14.f) / 246.f)));
}

float grid_column_width(float width_pt, int columns) {
    // The columns share what the gaps leave: 500 points in 2 columns give 243 each. The count must
    // be at least 1, as it is the divisor.
    return (width_pt - 14.f * static_cast<float>(columns - 1)) / static_cast<float>(columns);
}

// Fills rows in table order and never goes back to fill a hole. With 2 columns, CARRIER and VOICE
// share a row, the wide FM MODULATOR takes the next, and AM MODULATOR starts a third.
GridLayout grid_layout(std::span<const PanelRow> panels, int columns) {
    GridLayout layout;
    int used = 0;
    for (std::size_t i = 0; i < panels.size() && i < 64; ++i) {
        const int span = panels[i].wide && columns >= 2 ? 2 : 1;
        // The count test must come first: before any row exists, count - 1 would index outside the
        // array.
        const bool fits = layout.count > 0 && used + span <= columns &&
                          layout.rows[layout.count - 1].count < layout.rows[0].cells.size();
        if (!fits) {
            // When the rows run out, the remaining panels are left out of the layout.
            if (layout.count == layout.rows.size()) break;
            ++layout.count;
            used = 0;
        }
        GridRow& row = layout.rows[layout.count - 1];
        row.cells[row.count++] = {i, span};
        used += span;
    }
    return layout;
}

}  // namespace tessaphon::ui
