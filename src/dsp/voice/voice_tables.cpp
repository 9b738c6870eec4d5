// Index weights and unison gains, computed once per block.
#include "dsp/voice/voice_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

IndexWeights index_weights(const CompiledGraph& graph, const std::array<double, 7>& levels) noexcept {
    IndexWeights out;
    double sum = 0.0;
    unsigned modulators = 0;
    for (int e = 1; e <= 6; ++e) {
        if (!graph.is_active[e]) continue;
        const double l = levels[e];
        if (graph.is_carrier[e]) {
            out.carrier_power += (l / 100.0) * (l / 100.0);
        } else {
            out.weight[e] = l * l * 0.0013;
            sum += out.weight[e];
            ++modulators;
        }
    }
    for (int e = 1; e <= 6; ++e) {
        if (!graph.is_active[e] || graph.is_carrier[e]) continue;
        out.weight[e] = sum > 0.0 ? out.weight[e] / sum : 1.0 / modulators;
    }
    return out;
}

UnisonGains unison_gains(unsigned n, double det_cents, double width, double carrier_power) noexcept {
    n = std::clamp(n, 1u, 7u);
    UnisonGains out;
    // G = sqrt2 / (max(sqrtP, 1) sqrt n); the centre angle pi/4 gives G / sqrt2
    // on both sides, written directly so a centred copy is exact.
    const double centre = 1.0 / (std::max(std::sqrt(carrier_power), 1.0) * std::sqrt(static_cast<double>(n)));
    const double gain = std::numbers::sqrt2 * centre;
    for (unsigned k = 0; k < n; ++k) {
        const double p = n == 1 ? 0.0 : 2.0 * k / (n - 1.0) - 1.0;
        out.det_mul[k] = std::exp2(det_cents * p / 1200.0);
        const double spread = width * p;
        if (spread == 0.0) {
            out.pan_l[k] = centre;
            out.pan_r[k] = centre;
        } else {
            const double a = (spread + 1.0) * std::numbers::pi / 4.0;
            out.pan_l[k] = gain * std::cos(a);
            out.pan_r[k] = gain * std::sin(a);
        }
    }
    return out;
}

}  // namespace tessaphon
