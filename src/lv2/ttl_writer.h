// The bundle's Turtle files, written from the parameter catalogue and the factory presets at
// build time, so the host's view of the plugin never drifts from the synthesizer.
#pragma once

#include <string>
#include <string_view>

#include "state/catalogue.h"

namespace tessaphon::lv2 {

std::string manifest_ttl();  // the plugin and the presets, pointing at the files below
std::string plugin_ttl();    // tessaphon.ttl: ports, parameters, features
std::string presets_ttl();   // presets.ttl: the factory presets

// A port's display name from its key: words split at capitals and digits, abbreviations spelled
// out ("fltEnvAmt" -> "Filter Env Amount").
std::string port_name(std::string_view key);
// The LV2 unit of a catalogue unit text, or empty when there is none.
std::string_view lv2_unit(std::string_view unit);
// A preset's URI from its name ("Lo-Fi E-Piano" -> ".../preset/lo-fi-e-piano").
std::string preset_uri(std::string_view name);

}  // namespace tessaphon::lv2
