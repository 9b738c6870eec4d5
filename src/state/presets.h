// The 33 factory presets, the load rule shared by every whole-patch load, and the preset stories.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon {

// One (key, value) pair of a preset; a constant so the table needs no start-up work.
struct PresetEntry {
    Key key;
    bool is_string;
    double num;
    std::string_view str;
    PVal value() const { return is_string ? PVal(std::string(str)) : PVal(num); }
};

struct Preset {
    std::string_view group;  // label in the header's preset menu
    std::string_view name;
    std::span<const PresetEntry> entries;  // applied in this order over the default patch
};

inline constexpr std::size_t kPresetCount = 33;

// Indexed 0 to 32 in menu order.
extern const std::array<Preset, kPresetCount> PRESETS;

// The step pattern of "Acid Line", in step pattern text form.
extern const std::string_view kAcidPattern;

// Index of the preset with exactly this name.
std::optional<std::size_t> find_preset(std::string_view name) noexcept;

// Replaces `patch` with: defaults, then the kept performance settings (KEEP_KEYS) of the
// old patch, then `entries` in order (later wins), then the routing keys brought into
// agreement (algoGraph wins when the entries hold one, otherwise algo and fb build it).
void apply_preset(P& patch, std::span<const std::pair<Key, PVal>> entries);
void apply_preset(P& patch, const Preset& preset);

// The describe popover's text for a factory preset; exact, case-sensitive name match.
std::optional<std::string_view> preset_story(std::string_view name) noexcept;

}  // namespace tessaphon
