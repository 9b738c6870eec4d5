// Routing text: the reader always gives a normalised graph whose canonical text is stable, and
// the compiled form evaluates every active operator once, modulators first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "graph/graph.h"

using namespace tessaphon;

namespace {

// Parses arbitrary bytes as routing text and aborts on the first broken rule. The parsed graph is
// checked for structure first, then put through its text form and its raw form, both of which must
// lead back to an equal graph, and finally compiled and checked again. Rejected text has no
// separate path: whatever the parser returns must pass every check.
void check_normalised(const Graph& g) {
    FUZZ_CHECK(valid_tag(g.tag));
    // Without cycles, each pair of six operators can hold one edge at most: 6 * 5 / 2 = 15.
    FUZZ_CHECK(g.edges.size() <= 15);
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
        const Edge e = g.edges[i];
        FUZZ_CHECK(e.from >= 1 && e.from <= kOpCount && e.to >= 1 && e.to <= kOpCount && e.from != e.to);
        FUZZ_CHECK(!g.reaches(e.to, e.from));  // no directed cycle
        // Strictly increasing, so this proves both sorted order and the absence of duplicates.
        if (i > 0) FUZZ_CHECK(g.edges[i - 1] < e);
    }
    for (std::size_t i = 0; i < g.carriers.size(); ++i) {
        FUZZ_CHECK(g.carriers[i] >= 1 && g.carriers[i] <= kOpCount);
        if (i > 0) FUZZ_CHECK(g.carriers[i - 1] < g.carriers[i]);
    }
    FUZZ_CHECK(g.loops.size() <= kMaxLoops);
    for (const Loop& l : g.loops) {
        FUZZ_CHECK(l.depth >= 0 && l.depth <= 100 && !l.ops.empty());
        for (std::size_t i = 0; i < l.ops.size(); ++i) {
            FUZZ_CHECK(l.ops[i] >= 1 && l.ops[i] <= kOpCount);
            for (std::size_t j = 0; j < i; ++j) FUZZ_CHECK(l.ops[j] != l.ops[i]);
            // Neighbours in a loop must be joined by an edge: ops 6, 5, 3 need 6 to 5 and 5 to 3.
            // A single operator feeding itself needs none.
            if (i > 0) {
                bool edge = false;
                for (const Edge e : g.edges) edge = edge || (e.from == l.ops[i - 1] && e.to == l.ops[i]);
                FUZZ_CHECK(edge);
            }
        }
    }
}

void check_compiled(const Graph& g) {
    const CompiledGraph c = compile_graph(g);
    const auto active = active_ops(g);
    FUZZ_CHECK(c.loop_count <= kMaxLoops);
    // Indexed by operator number, so slot 0 stays unused; -1 means not yet seen, which is how a
    // repeated operator is caught.
    int position[7] = {-1, -1, -1, -1, -1, -1, -1};
    for (std::size_t i = 0; i < c.eval_order.size(); ++i) {
        const int op = c.eval_order[i];
        // Zero marks an empty slot, as operators count from 1.
        if (op == 0) continue;
        FUZZ_CHECK(op >= 1 && op <= kOpCount && position[op] < 0);
        position[op] = static_cast<int>(i);
    }
    for (int op = 1; op <= kOpCount; ++op) {
        FUZZ_CHECK(c.is_active[op] == active[op]);
        if (c.is_carrier[op]) FUZZ_CHECK(c.is_active[op]);
        if (!c.is_active[op]) continue;
        FUZZ_CHECK(position[op] >= 0);
        FUZZ_CHECK(c.mod_count[op] <= 6);
        for (int k = 0; k < c.mod_count[op]; ++k) {
            const int src = c.mod_src[op][k];
            FUZZ_CHECK(src >= 1 && src <= kOpCount && src != op);
            // Order matters only between active operators; an inactive source may have no position
            // at all.
            if (c.is_active[src]) FUZZ_CHECK(position[src] < position[op]);
        }
    }
    for (int i = 0; i < c.loop_count; ++i) {
        FUZZ_CHECK(c.loop_head[i] >= 1 && c.loop_head[i] <= kOpCount);
        FUZZ_CHECK(c.loop_tail[i] >= 1 && c.loop_tail[i] <= kOpCount);
        FUZZ_CHECK(c.loop_depth[i] >= 0 && c.loop_depth[i] <= 100);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Graph g = parse_graph(text);
    check_normalised(g);
    const std::string canonical = graph_string(g);
    FUZZ_CHECK(canonical.size() <= kMaxGraphText);
    FUZZ_CHECK(parse_graph(canonical) == g);
    FUZZ_CHECK(norm_graph(to_raw(g)) == g);
    char buffer[kGraphStringCapacity];
    // The returned length bounds the view, so the comparison does not depend on a terminating NUL.
    FUZZ_CHECK(std::string_view(buffer, graph_string_into(g, buffer)) == canonical);
    check_compiled(g);
    return 0;
}
