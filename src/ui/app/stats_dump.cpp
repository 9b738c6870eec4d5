// The engine-state file for outside scripts.
#include "ui/app/stats_dump.h"

#include <bit>
#include <cstdio>

#include "engine/snapshot.h"
#include "state/file_replace.h"

namespace tessaphon::ui {

// Turns a snapshot into six short text lines and replaces the file only when that text differs
// from the last one written.
bool write_stats_if_changed(const std::string& path, const Snapshot& snap) {
    char text[256];
    const int held = std::popcount(snap.held[0]) + std::popcount(snap.held[1]);
    const int n = std::snprintf(text, sizeof text, "voices %d\nheld %d\nfrozen %d\nseq %d\narp %d\ntime %.0f\n",
                                static_cast<int>(snap.voices), held, snap.frozen ? 1 : 0, snap.seq_on ? 1 : 0,
                                snap.arp_on ? 1 : 0, snap.time);
    // Updated only after a successful replace, so a failed write is tried again on the next call
    // even if nothing changed.
    static std::string written;
    if (n <= 0 || written == text) return true;
    if (!state::replace_file(path, text, state::Durability::cached)) return false;
    written = text;
    return true;
}

}  // namespace tessaphon::ui
