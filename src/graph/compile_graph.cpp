// Compilation of a Graph into the flat record a voice walks per sample.
#include <algorithm>

#include "graph/graph.h"

namespace tessaphon {
namespace {

constexpr bool in_range(int op) noexcept { return op >= 1 && op <= kOpCount; }

}  // namespace

// Defensive against hand-edited graphs: out-of-range operators are skipped, so
// the record's indices are always valid even if the invariants were broken.
CompiledGraph compile_graph(const Graph& graph) noexcept {
    CompiledGraph out{};

    for (Op c : graph.carriers) {
        if (in_range(c)) out.is_carrier[c] = true;
    }

    std::array<int, 7> incoming{};  // edges ending at each operator, for the ordering
    for (const Edge& e : graph.edges) {
        if (!in_range(e.from) || !in_range(e.to)) continue;
        out.is_modulator[e.from] = true;
        if (out.mod_count[e.to] < 6) out.mod_src[e.to][out.mod_count[e.to]++] = e.from;
        ++incoming[e.to];
    }

    out.is_active = active_ops(graph);

    // Topological order over all six operators; ties go to the higher number, so
    // a plain stack 4 -> 3 -> 2 -> 1 runs 6, 5, 4, 3, 2, 1. Should a cycle slip
    // through, the highest unplaced operator is taken rather than stalling.
    std::array<bool, 7> placed{};
    for (std::size_t slot = 0; slot < out.eval_order.size(); ++slot) {
        int pick = 0;
        for (int op = kOpCount; op >= 1 && pick == 0; --op) {
            if (!placed[op] && incoming[op] == 0) pick = op;
        }
        for (int op = kOpCount; op >= 1 && pick == 0; --op) {
            if (!placed[op]) pick = op;
        }
        placed[pick] = true;
        out.eval_order[slot] = static_cast<Op>(pick);
        for (const Edge& e : graph.edges) {
            if (e.from == pick && in_range(e.to)) --incoming[e.to];
        }
    }

    for (const Loop& loop : graph.loops) {
        if (out.loop_count >= out.loop_head.size() || loop.ops.empty()) continue;
        if (!in_range(loop.ops.front()) || !in_range(loop.ops.back())) continue;
        out.loop_head[out.loop_count] = loop.ops.front();
        out.loop_tail[out.loop_count] = loop.ops.back();
        out.loop_depth[out.loop_count] = static_cast<std::int8_t>(std::clamp(loop.depth, 0, 100));
        ++out.loop_count;
    }
    return out;
}

}  // namespace tessaphon
