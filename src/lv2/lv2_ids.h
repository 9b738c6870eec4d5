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

inline std::string param_uri(Key k) { return std::string(kParamPrefix) + std::string(key_name(k)); }

}  // namespace tessaphon::lv2
