// The window's persistent store: a JSON object of strings under the user's configuration
// folder, and the three values the synthesizer keeps in it (theme, XY axes, MIDI bindings).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/frame/cc_map.h"

namespace tessaphon::ui {

using SettingsStore = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view kThemeKey = "vorel-theme";
inline constexpr std::string_view kXyKey = "vorel-xy";
inline constexpr std::string_view kCcKey = "vorel-cc";

// $XDG_CONFIG_HOME/tessaphon, else ~/.config/tessaphon; empty when neither can be found.
std::filesystem::path config_dir();
std::filesystem::path settings_path();  // config_dir()/settings.json

// A JSON object of string members; anything else (bad JSON, other value kinds) is skipped.
SettingsStore parse_settings(std::string_view text);
std::string settings_json(const SettingsStore& store);

// Missing or unreadable file: an empty store.
SettingsStore load_settings(const std::filesystem::path& path);
// Writes a temporary file beside the target and renames it over the old one; false on failure
// (the old file is then untouched).
bool save_settings(const std::filesystem::path& path, const SettingsStore& store);

std::optional<std::string_view> lookup(const SettingsStore& store, std::string_view key);

// "vorel-xy": "X|Y", each side kept only when it names a continuous control.
XyAxes default_xy_axes();
XyAxes parse_xy(std::optional<std::string_view> stored);
std::string format_xy(const XyAxes& axes);

// "vorel-cc": "controller=key" items joined by ',', controllers in ascending order.
CcMap parse_cc(std::optional<std::string_view> stored);
std::string format_cc(const CcMap& map);

}  // namespace tessaphon::ui
