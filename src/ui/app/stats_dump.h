// VOREL_STATS: what the engine is sounding, for scripts that drive the window from outside (the
// monkey test checks that nothing is left playing after PANIC). One "name value" line each,
// rewritten whole (temporary file and rename) when a value changes; UI thread only.
#pragma once

#include <string>

namespace tessaphon {
struct Snapshot;
}

namespace tessaphon::ui {

// Writes voices, held notes, frozen, sequencer and arpeggiator flags and engine time (whole
// seconds) when any of them differs from what the file holds. True when the file is current.
bool write_stats_if_changed(const std::string& path, const Snapshot& snap);

}  // namespace tessaphon::ui
