// Where the controls are on screen, written to a file for scripts that drive the window
// (end-to-end tests, accessibility tools): one "key x0 y0 x1 y1" line per control, in pixels.
#pragma once

#include <span>
#include <string>

namespace tessaphon {
class P;
}

namespace tessaphon::ui {

struct Spot;

// Replaces the file whole (temporary file and rename), so a reader never sees half a table.
bool write_layout(const std::string& path, std::span<const Spot> spots);
// Writes the table when it differs from the one written last (frames come only as needed, so a
// moved control must reach the file in the frame that moved it).
bool write_layout_if_changed(const std::string& path, std::span<const Spot> spots);

// VOREL_PATCH: the current patch, one "key value" line per parameter, rewritten whole when it
// changes, so scripts can read what their input did.
bool write_patch(const std::string& path, const P& patch);

}  // namespace tessaphon::ui
