// The plain-language account of a patch ("the big ingredients"): up to nine sentences,
// one per line, each from one fixed rule.
#pragma once

#include <string>

#include "state/catalogue.h"

namespace tessaphon {

inline constexpr double kMaxOpIndex = 13.0;  // op_idx of a modulator at level 100
inline constexpr std::size_t kMaxDescribeSentences = 9;

struct OpIndex {
    double index;
    double max;  // always kMaxOpIndex
};

// FM index operator n (1..4) contributes: 13 x (level / 100)^2.
OpIndex op_idx(const P& patch, int n) noexcept;

// Sentences joined by line feeds, no trailing line feed. Reads the routing from `algo`
// (the classic algorithm), not from the graph text.
std::string describe_current(const P& patch);

}  // namespace tessaphon
