// The single gate for parameter lists from outside the program (codes, library, pasted JSON).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/catalogue.h"
#include "state/utf8.h"

namespace tessaphon {

// A parameter list as read from outside: any key text, any value kind.
using RawEntry = std::pair<std::string, PVal>;
using RawParams = std::vector<RawEntry>;

// A checked list: catalogue keys only, each at most once, in catalogue order.
using PatchParams = std::vector<std::pair<Key, PVal>>;

// Longest step pattern text looked at; longer texts are cut before reading.
inline constexpr std::size_t kSeqTextLimit = 8192;
// Longest free text kept (the routing graph): the graph reader's own cap, so every
// routing that can be built survives a code or library round trip.
inline constexpr std::size_t kGraphTextLimit = 600;

// Checks every catalogue key against its accepted values: the last entry for a key
// wins; numbers are clamped to ranges, must hit a numeric choice exactly, and must be
// finite; strings must be a listed choice; step patterns are normalised; anything
// else is left out (the caller keeps the default). Never fails.
PatchParams sanitize_patch(std::span<const RawEntry> input);

}  // namespace tessaphon
