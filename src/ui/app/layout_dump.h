// Where the controls are on screen, written to a file for scripts that drive the window
// (end-to-end tests, accessibility tools): one "key x0 y0 x1 y1" line per control, in pixels.
#pragma once

#include <span>
#include <string>

namespace tessaphon::ui {

struct Spot;

// Replaces the file whole (temporary file and rename), so a reader never sees half a table.
bool write_layout(const std::string& path, std::span<const Spot> spots);
// Writes the table when it differs from the one written last (frames come only as needed, so a
// moved control must reach the file in the frame that moved it).
bool write_layout_if_changed(const std::string& path, std::span<const Spot> spots);

}  // namespace tessaphon::ui
