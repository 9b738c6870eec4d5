// The plain-language account of a patch ("the big ingredients"): up to nine sentences,
// one per line, each from one fixed rule.
#pragma once

#include <string>

#include "state/catalogue.h"

namespace tessaphon {

inline constexpr std::size_t kMaxDescribeSentences = 9;

// Sentences joined by line feeds, no trailing line feed. Reads the routing from `algo`
// (the classic algorithm), not from the graph text; operator indices are op_idx's.
std::string describe_current(const P& patch);

}  // namespace tessaphon
