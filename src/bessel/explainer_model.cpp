// Explainer model: indices, dominant modulator, AM rate and the FmSim graph evaluator.
#include "bessel/explainer_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {
namespace {

// Operators count from 1, and the arithmetic relies on the six level keys being consecutive in
// Key. The range is not checked here, so callers pass 1 to 6.
double level_frac(const P& p, int op) noexcept {
    return p.num(static_cast<Key>(static_cast<int>(Key::lvl1) + op - 1)) / 100.0;
}

}  // namespace

// The square makes low levels fine-grained: level 70 gives 0.49 x 13 = 6.37. A number outside 1 to
// 6 gives 0, which adds nothing to a sum.
double op_idx(const P& patch, int op) noexcept {
    if (op < 1 || op > 6) return 0.0;
    const double l = level_frac(patch, op);
    return l * l * 13.0;
}

double op_ratio(const P& patch, int op) noexcept {
    if (op < 1 || op > 6) return 1.0;
    const double r = patch.num(static_cast<Key>(static_cast<int>(Key::ratio1) + op - 1));
    return r == 0.0 ? 1.0 : r;
}

double ui_sum_mod_idx(const P& patch) noexcept {
    const CompiledGraph g = compile_graph(parse_graph(patch.str_(Key::algoGraph)));
    double sum = 0.0;
    for (int k = 1; k <= 6; ++k)
        if (g.is_active[k] && !g.is_carrier[k]) sum += op_idx(patch, k);
    return sum;
}

DominantMod ui_dominant_mod(const P& patch, double f0) noexcept {
    const CompiledGraph g = compile_graph(parse_graph(patch.str_(Key::algoGraph)));
    DominantMod best;
    for (int k = 1; k <= 6; ++k) {
        if (!g.is_active[k] || g.is_carrier[k]) continue;
        const double idx = op_idx(patch, k);
        // The test for op 0 lets the first active modulator in even at index 0; the strict
        // comparison then keeps the lower number on ties.
        if (best.op == 0 || idx > best.index) {
            best.op = k;
            best.index = idx;
        }
    }
    // The floor matters for negative offsets: 100 Hz x 2 - 300 would be -100 and becomes 0.
    if (best.op != 0) best.freq_hz = std::max(f0 * op_ratio(patch, best.op) + patch.num(Key::fmOffset), 0.0);
    return best;
}

double am_freq_for(const P& patch, double f0) noexcept {
    if (patch.str_(Key::amTrack) == "ratio") return std::max(f0 * patch.num(Key::amRatio), 0.01);
    return patch.num(Key::amRateHz);
}

FmSim::FmSim(const P& patch, double f0, double window, double offset_t) : offset(offset_t) {
    const Graph graph = parse_graph(patch.str_(Key::algoGraph));
    compiled = compile_graph(graph);
    carriers.assign(graph.carriers.begin(), graph.carriers.end());
    carrier_wave = wave_fn::by_name(patch.str_(Key::carrierWave));
    modulator_wave = wave_fn::by_name(patch.str_(Key::fmWave));

    std::array<double, 7> ratio{};
    double rmax = 0.0;
    // Turns the offset from Hz into a ratio of f0, so 110 Hz at f0 = 220 adds 0.5. It is applied
    // to non-carriers only, and f0 = 0 skips the division.
    const double fixed = f0 != 0.0 ? patch.num(Key::fmOffset) / f0 : 0.0;
    for (int k = 1; k <= 6; ++k) {
        levels[k] = level_frac(patch, k);
        indices[k] = op_idx(patch, k);
        ratio[k] = std::max(op_ratio(patch, k) + (compiled.is_carrier[k] ? 0.0 : fixed), 0.01);
        rmax = std::max(rmax, ratio[k]);
    }
    // Show at most 85 cycles of the fastest operator.
    const double scale = std::min(85.0 / std::max(window * rmax, 1.0), 1.0);
    // The same scale for all operators keeps their ratios true while the picture shows less time:
    // window 4 with a highest ratio of 50 would be 200 cycles, so scale is 0.425 and the fastest
    // operator gets 85.
    for (int k = 1; k <= 6; ++k) cycles[k] = window * scale * ratio[k];

    for (std::size_t j = 0; j < compiled.loop_count; ++j) {
        // Depth 50 gives 1.6. Loops with next to no depth are left out, which saves evaluating
        // their tails at every point.
        const double amount = compiled.loop_depth[j] / 100.0 * 3.2;
        if (compiled.loop_depth[j] > 0 && amount > 0.001)
            loops.push_back({compiled.loop_head[j], compiled.loop_tail[j], amount});
    }

    double power = 0.0;
    for (Op c : carriers) power += levels[c] * levels[c];
    // Four carriers at full level give sqrt(4) = 2. The lower bound of 1 keeps a single carrier at
    // half level drawn at half height instead of stretched to full.
    output_scale = std::max(std::sqrt(power), 1.0);
    first_carrier = carriers.empty() ? 1 : carriers.front();
    carrier_freq = f0 * op_ratio(patch, first_carrier);
    for (int k = 1; k <= 6; ++k) {
        if (levels[k] <= 0.0) continue;
        if (compiled.is_carrier[k]) ++active_carriers;
        else if (compiled.is_active[k]) ++active_modulators;
    }
    // Gathered once here because modulation() needs the list and its index sum at every drawn
    // point.
    for (std::uint8_t i = 0; i < compiled.mod_count[first_carrier]; ++i) {
        const Op m = compiled.mod_src[first_carrier][i];
        first_carrier_mods.push_back(m);
        first_carrier_mod_index += indices[m];
    }
}

// Walks the graph recursively from op up through its modulators. Phase is in cycles while the
// indices are in radians, hence the division by 2 pi. The state must already hold the feedback
// from resolve_fb, or zeros.
double FmSim::out(int op, const State& state, double t) const noexcept {
    if (op < 1 || op > 6) return 0.0;
    double phase = state[op] + cycles[op] * (t + offset);
    for (std::uint8_t i = 0; i < compiled.mod_count[op]; ++i) {
        const int m = compiled.mod_src[op][i];
        // Normalised graphs are acyclic; the guard keeps a broken one finite.
        if (m != op) phase += indices[m] * out(m, state, t) / (2.0 * std::numbers::pi);
    }
    return compiled.is_carrier[op] ? carrier_wave(phase) : modulator_wave(phase);
}

// Writes only the loop heads, so the caller must zero the other slots first. Loops run in list
// order, and a later one already sees the heads set earlier in the same pass.
void FmSim::resolve_fb(State& state, double t) const noexcept {
    for (const FbLoop& l : loops) state[l.head] = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (const FbLoop& l : loops) state[l.head] = l.amount * out(l.tail, state, t);
}

// Starts from a fresh state each time, so the result depends on t alone and points may be drawn in
// any order.
double FmSim::output(double t) const noexcept {
    State state{};
    resolve_fb(state, t);
    double sum = 0.0;
    for (Op c : carriers)
        if (levels[c] > 0.0) sum += levels[c] * out(c, state, t);
    return sum / output_scale;
}

// The first carrier's plain wave, with neither modulators nor feedback added to its phase.
double FmSim::carrier(double t) const noexcept {
    return carrier_wave(cycles[first_carrier] * (t + offset));
}

// Sums the first carrier's modulators weighted by index. Dividing by at least 1 scales a total of
// 6 down by 6, while a total of 0.4 stays small, so weak modulation looks weak.
double FmSim::modulation(double t) const noexcept {
    if (first_carrier_mod_index < 0.0001) return 0.0;
    State state{};
    resolve_fb(state, t);
    double sum = 0.0;
    for (Op m : first_carrier_mods) sum += indices[m] * out(m, state, t);
    return sum / std::max(first_carrier_mod_index, 1.0);
}

}  // namespace tessaphon
