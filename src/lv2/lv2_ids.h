// Names the plugin is known by: its URI, the bundle's files and the URIs of its patch properties.
#pragma once

#include <string>
#include <string_view>

#include "state/catalogue.h"

namespace tessaphon::lv2 {

inline constexpr std::string_view kPluginUri = "http://tessaphon.org/lv2/tessaphon";
// Each patch key is a property under this prefix (state, patch:Set, presets).
inline constexpr std::string_view kParamPrefix = "http://tessaphon.org/lv2/tessaphon#";
inline constexpr std::string_view kPresetPrefix = "http://tessaphon.org/lv2/tessaphon/preset/";

inline constexpr std::string_view kBundleDir = "tessaphon.lv2";
inline constexpr std::string_view kBinary = "tessaphon.so";
// The UI module that opens the Tessaphon window for the plugin (an external UI).
inline constexpr std::string_view kUiUri = "http://tessaphon.org/lv2/tessaphon#ui";
inline constexpr std::string_view kUiBinary = "tessaphon_ui.so";

inline std::string param_uri(Key k) { return std::string(kParamPrefix) + std::string(key_name(k)); }

}  // namespace tessaphon::lv2
