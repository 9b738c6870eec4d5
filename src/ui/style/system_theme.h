// The desktop's light/dark preference, read from the desktop portal without blocking a frame.
#pragma once

#include <optional>
#include <string_view>

#include "ui/desktop/spawned.h"

namespace tessaphon::ui {

// Reads org.freedesktop.appearance color-scheme through `gdbus` in a child process, again
// every few seconds while asked; unknown (no portal, no gdbus) counts as light.
class SystemTheme {
public:
    // Window thread, once per frame while the theme is "auto"; never waits.
    void poll(double now_s);
    std::optional<bool> dark() const noexcept { return dark_; }

private:
    std::optional<Spawned> query_;
    double next_query_s_ = 0.0;
    std::optional<bool> dark_;
};

// The portal's answer as printed by gdbus, e.g. "(<<uint32 1>>,)": 1 dark, 2 light, else unknown.
std::optional<bool> parse_color_scheme(std::string_view gdbus_output) noexcept;

}  // namespace tessaphon::ui
