// Block-rate voice maths: FM index weights of the operators and unison detune and pan gains.
#pragma once

#include <array>
#include <cstdint>

#include "graph/compiled_graph.h"

namespace tessaphon {

struct IndexWeights {
    std::array<double, 7> weight{};  // operator n at [n]; carriers 0
    double carrier_power = 0.0;      // P: sum of (level / 100)^2 over active carriers
};

// levels: operator n at [n], already clamped to 0..100. Active non-carriers
// share the index in proportion to level^2 (equally when all are silent).
IndexWeights index_weights(const CompiledGraph& graph, const std::array<double, 7>& levels) noexcept;

struct UnisonGains {
    std::array<double, 7> det_mul{};
    std::array<double, 7> pan_l{};
    std::array<double, 7> pan_r{};
};

// n copies (clamped 1..7) spread over det_cents and width (0..1), normalised
// by the carrier power P so louder stacks and more copies keep their level.
UnisonGains unison_gains(unsigned n, double det_cents, double width, double carrier_power) noexcept;

}  // namespace tessaphon
