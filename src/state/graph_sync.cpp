// Agreement between algoGraph, algo and fb.
#include "state/graph_sync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "graph/graph.h"

namespace tessaphon {
namespace {

// Double to integer without undefined behaviour: NaN gives 0, the rest saturates.
std::int64_t saturate(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v <= -9.2e18) return INT64_MIN;
    if (v >= 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(v);
}

std::int64_t truncated(double v) noexcept { return saturate(std::trunc(v)); }
std::int64_t rounded_half_up(double v) noexcept { return saturate(std::floor(v + 0.5)); }

// Formats into a stack buffer so the store reuses the slot's capacity: the engine
// calls sync_graph on the audio thread with that capacity reserved.
void store_graph(P& patch, const Graph& g) {
    std::array<char, kGraphStringCapacity> text;
    const std::size_t n = graph_string_into(g, text);
    if (n > 0) patch.set_str(Key::algoGraph, std::string_view(text.data(), n));
}

Graph classic_of(const P& patch) {
    return classic_graph(truncated(patch.num(Key::algo)), rounded_half_up(patch.num(Key::fb)));
}

void store_classic(P& patch) { store_graph(patch, classic_of(patch)); }

// The loop depth sync_graph gives for this fb.
int depth_of_fb(double fb) noexcept {
    const double depth = std::clamp(std::floor(fb + 0.5), 0.0, 100.0);
    return std::isnan(depth) ? 0 : static_cast<int>(depth);
}

// The graph wins: fb becomes its first loop's depth (0 without loops), unless fb already
// rounds to that depth (40.5 for depth 41), so a copied patch comes back exactly.
void fb_from_graph(P& patch, const Graph& g) {
    const int depth = g.loops.empty() ? 0 : g.loops[0].depth;
    if (!(patch.holds_num(Key::fb) && !g.loops.empty() && depth_of_fb(patch.num(Key::fb)) == depth))
        patch.set_num(Key::fb, static_cast<double>(depth));
}

}  // namespace

void migrate_graph(P& patch, bool has_graph) {
    if (!has_graph) {
        store_classic(patch);
        return;
    }
    const Graph g = parse_graph(patch.str_(Key::algoGraph));
    fb_from_graph(patch, g);
    store_graph(patch, g);
}

void sync_graph(P& patch, Key key, std::pmr::memory_resource* spill) noexcept {
    if (key == Key::algo) {
        store_classic(patch);
        return;
    }
    if (key != Key::fb && key != Key::algoGraph) return;
    Graph g = parse_graph(patch.str_(Key::algoGraph), spill);
    if (key == Key::algoGraph) {
        fb_from_graph(patch, g);
    } else if (!g.loops.empty()) {
        // An absent fb reads as 0 through P::num.
        g.loops[0].depth = depth_of_fb(patch.num(Key::fb));
    } else {
        // Nothing to feed back: fb follows the graph, as after a load, so that a code or a
        // library entry of this patch comes back exactly.
        patch.set_num(Key::fb, 0.0);
    }
    store_graph(patch, g);
}

std::string classic_graph_text(const P& patch) { return graph_string(classic_of(patch)); }

int algo_index(const P& patch) noexcept {
    const double v = patch.num(Key::algo);
    if (v == 0.0 || std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::floor(v + 0.5), 1.0, 6.0)) - 1;
}

}  // namespace tessaphon
