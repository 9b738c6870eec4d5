// The pure routing edits of the rack and the matrix.
#include "graph/graph_edit.h"

#include <algorithm>
#include <utility>

#include "graph/rack_layout.h"

namespace tessaphon {
namespace {

// Each edit works on a copy tagged "u" and sends it through norm_graph, so the steps between may
// leave lists unsorted or loops without their edges. Operator numbers arrive as plain int and are
// checked before they are narrowed to Op. The predicates about a fifth loop repeat the decisions
// of the edits without changing anything, so they must be kept in step with them. mutate starts
// from an empty graph but ends in the same normalisation.
constexpr bool in_range(int op) noexcept { return op >= 1 && op <= kOpCount; }

// Every edit starts from a user-made copy...
Graph user_copy(const Graph& graph) {
    Graph g = graph;
    g.tag = std::string(1, 'u');  // not = "u": GCC 12 warns falsely (-Wrestrict) about that form
    return g;
}

// ...and ends by normalising, which silently undoes anything that broke an invariant.
Graph finish(const Graph& g) { return norm_graph(to_raw(g)); }

// Does not check that the operators are chained by edges; finish drops the loop if they are not.
bool add_loop(Graph& g, const OpPath& ops) {
    if (ops.empty() || g.loops.full()) return false;
    Loop loop;
    loop.ops = ops;
    loop.depth = kNewLoopDepth;
    return g.loops.push_back(loop);
}

void add_edge(Graph& g, Op from, Op to) {
    const Edge edge{from, to};
    if (!g.edges.contains(edge)) g.edges.push_back(edge);
}

}  // namespace

Graph route(const Graph& graph, int from, int to) {
    Graph g = user_copy(graph);
    if (!in_range(from) || !in_range(to)) return finish(g);
    const Edge edge{static_cast<Op>(from), static_cast<Op>(to)};
    // Removing an edge can also cost a loop: any loop that runs along it is no longer chained and
    // disappears in finish. In the stack 4->3->2->1, route(1, 4) takes the next branch instead and
    // adds the loop 4, 3, 2, 1 at depth 40.
    if (g.edges.contains(edge)) {
        g.edges.remove(edge);
    } else if (g.reaches(to, from)) {
        // The edge would close a cycle: make that chain a feedback loop instead.
        if (const auto chain = g.path(to, from)) add_loop(g, *chain);
    } else {
        g.edges.push_back(edge);
    }
    return finish(g);
}

Graph set_loop_depth(const Graph& graph, std::size_t index, int depth) {
    Graph g = user_copy(graph);
    if (index < g.loops.size()) g.loops[index].depth = std::clamp(depth, 0, 100);
    return finish(g);
}

bool route_needs_fifth_loop(const Graph& graph, int from, int to) {
    if (!in_range(from) || !in_range(to) || !graph.loops.full()) return false;
    const Edge edge{static_cast<Op>(from), static_cast<Op>(to)};
    // These are the conditions under which route reaches add_loop: the edge is absent and the
    // target already leads back to the source.
    return !graph.edges.contains(edge) && graph.reaches(to, from) && graph.path(to, from).has_value();
}

bool self_loop_needs_fifth_loop(const Graph& graph, int op) {
    if (!in_range(op) || !graph.loops.full()) return false;
    for (const Loop& loop : graph.loops)
        if (loop.ops.size() == 1 && loop.ops[0] == op) return false;  // the toggle removes it
    return true;
}

Graph toggle_carrier(const Graph& graph, int op) {
    Graph g = user_copy(graph);
    if (!in_range(op)) return finish(g);
    // A failed removal means the operator was not a carrier, so it is added; finish restores the
    // order.
    if (!g.carriers.remove(static_cast<Op>(op))) g.carriers.push_back(static_cast<Op>(op));
    return finish(g);
}

Graph self_loop(const Graph& graph, int op) {
    Graph g = user_copy(graph);
    if (!in_range(op)) return finish(g);
    // Only a loop of this operator alone matches. Longer loops passing through it stay.
    const auto alone = std::find_if(g.loops.begin(), g.loops.end(), [op](const Loop& loop) {
        return loop.ops.size() == 1 && loop.ops[0] == op;
    });
    if (alone != g.loops.end()) {
        g.loops.erase(alone);
    } else {
        add_loop(g, OpPath{static_cast<Op>(op)});
    }
    return finish(g);
}

Graph add_loop_run(const Graph& graph, std::span<const int> ops) {
    Graph g = user_copy(graph);
    // Normalisation keeps only in-range operators, first occurrence, so this loses nothing.
    OpPath run;
    for (int op : ops) {
        if (in_range(op) && !run.contains(static_cast<Op>(op))) run.push_back(static_cast<Op>(op));
    }
    if (!ops.empty() && !run.empty()) add_loop(g, run);
    return finish(g);
}

Graph remove_op(const Graph& graph, int op) {
    Graph g = user_copy(graph);
    if (!in_range(op)) return finish(g);
    const Op gone = static_cast<Op>(op);
    const bool was_carrier = g.carriers.contains(gone);
    FixedList<Op, kOpCount> modulators, targets;  // in edge order
    // The neighbours must be collected before the edges are filtered, since the rewiring below
    // depends on them.
    for (const Edge& e : g.edges) {
        if (e.to == gone) modulators.push_back(e.from);
        if (e.from == gone) targets.push_back(e.to);
    }

    g.carriers.remove(gone);
    FixedList<Edge, 30> kept_edges;
    for (const Edge& e : g.edges) {
        if (e.from != gone && e.to != gone) kept_edges.push_back(e);
    }
    g.edges = kept_edges;
    FixedList<Loop, kMaxLoops> kept_loops;
    for (const Loop& loop : g.loops) {
        // A loop through the removed operator is dropped whole, not shortened.
        if (!loop.ops.contains(gone)) kept_loops.push_back(loop);
    }
    g.loops = kept_loops;

    // The carrier case takes precedence, so a carrier's targets get no bridge. A non-carrier with
    // several targets is not bridged either. Removing 3 from the stack 4->3->2->1 leaves 2->1 and
    // adds 4->2; removing carrier 1 makes 2 the carrier.
    if (was_carrier) {
        // Its modulators still reach the output.
        for (Op m : modulators) {
            if (!g.carriers.contains(m)) g.carriers.push_back(m);
        }
    } else if (targets.size() == 1) {
        // x -> op -> t becomes x -> t; x already reached t, so no cycle can appear.
        for (Op m : modulators) {
            if (m != targets[0]) add_edge(g, m, targets[0]);
        }
    }
    return finish(g);
}

Graph drop_in_column(const Graph& graph, std::size_t column) {
    const RackLayout layout = rack_layout(graph);
    // The input is returned as it is, so here even its tag survives.
    if (layout.loose.empty()) return graph;
    const Op idle = layout.loose[0];
    if (column < layout.cols.size()) return route(graph, idle, layout.cols[column].top);
    return toggle_carrier(graph, idle);
}

Graph mutate(std::mt19937_64& rng) {
    auto unit = [&rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    auto below = [&rng](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };

    const double u = unit();
    // One carrier has a chance of 50%, two 33.3% and three the remaining 16.7%. The sequence of
    // draws in this function determines the result for a given generator state, so reordering them
    // changes it.
    const std::size_t carriers = u < 0.5 ? 1 : u < 0.833 ? 2 : 3;

    std::array<Op, kOpCount> order{1, 2, 3, 4, 5, 6};
    // The bound i + 1 lets an operator stay where it is, which a uniform shuffle needs.
    for (std::size_t i = kOpCount - 1; i >= 1; --i) std::swap(order[i], order[below(i + 1)]);

    Graph g;
    FixedList<Op, kOpCount> placed;
    for (std::size_t i = 0; i < carriers; ++i) {
        g.carriers.push_back(order[i]);
        placed.push_back(order[i]);
    }
    // Each further operator modulates one already placed: a forest, every operator active.
    for (std::size_t i = carriers; i < kOpCount; ++i) {
        g.edges.push_back(Edge{order[i], placed[below(placed.size())]});
        placed.push_back(order[i]);
    }

    if (unit() < 0.3) {
        // At most three carriers leave at least three edges, so below never receives 0, for which
        // n - 1 would wrap.
        OpPath run{g.edges[below(g.edges.size())].from};
        const std::size_t longest = below(3);
        // longest is 0..2, so the run has at most 1..3 operators. It ends early at a carrier,
        // which has no outgoing edge here.
        while (run.size() <= longest) {
            FixedList<Op, kOpCount> next;
            for (const Edge& e : g.edges) {
                if (e.from == run.back()) next.push_back(e.to);
            }
            if (next.empty()) break;
            const Op pick = next[below(next.size())];
            if (run.contains(pick)) break;
            run.push_back(pick);
        }
        Loop loop;
        loop.ops = run;
        // below(41) yields 0..40, so the depth lies in 25..65.
        loop.depth = 25 + static_cast<int>(below(41));
        g.loops.push_back(loop);
    }
    return finish(g);  // a new Graph is tagged "u" already
}

}  // namespace tessaphon
