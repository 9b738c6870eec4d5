// Loading the patch for tessaphon-render the way the window does: sanitise outside input, apply, then edits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cli/cli_args.h"
#include "state/catalogue.h"

namespace tessaphon::cli {

struct LoadedPatch {
    P patch;
    std::string name;  // the preset's or code's name; empty for the default patch or a file without one
};

// Source (default, preset, code or file), then --set edits, then --bpm. Error text on failure.
std::variant<LoadedPatch, std::string> load_patch(const Options& options);

// One --set edit: the value is checked and clamped like an on-screen control, and a routing
// change keeps `algo`, `fb` and `algoGraph` in step. Error text on failure.
std::optional<std::string> apply_set(P& patch, std::string_view key, std::string_view value);

// Parses a JSON object of parameters ({"key": value, ...}, optionally under "params"
// with a "name"); entries are sanitised. Error text when the text is not such an object.
std::variant<LoadedPatch, std::string> patch_from_json(std::string_view text);

}  // namespace tessaphon::cli
