// Layout of the rack: every operator sits one row above the operators it modulates, and the
// modulators of one operator stand side by side above it, so a stack, a branch and a fan look
// as different as they sound. Each operator hangs under its first (lowest-numbered) target;
// a carrier, or an operator whose targets are all idle, starts a group of its own.
#include "graph/rack_layout.h"

#include <algorithm>
#include <array>

namespace tessaphon {
namespace {

constexpr int kMaxRootSteps = 8;  // a normalised graph has chains of at most five edges

struct Depths {
    const Graph& graph;
    std::array<int, 7> memo{};
    std::array<bool, 7> known{};
    std::array<bool, 7> busy{};

    // 0 for a carrier, else 1 + the deepest of its targets; an operator under
    // evaluation counts as 0 so that a cycle cannot recurse forever.
    int of(Op op) {
        if (known[op]) return memo[op];
        if (busy[op]) return 0;
        if (graph.carriers.contains(op)) return remember(op, 0);
        busy[op] = true;
        int deepest = 0;
        for (const Edge& e : graph.edges) {
            if (e.from == op) deepest = std::max(deepest, of(e.to));
        }
        busy[op] = false;
        return remember(op, 1 + deepest);
    }

    int remember(Op op, int depth) {
        known[op] = true;
        memo[op] = depth;
        return depth;
    }
};

Op first_target(const Graph& graph, Op op, const std::array<bool, 7>* only_active = nullptr) {
    Op first = 0;
    for (const Edge& e : graph.edges) {
        if (only_active && !(*only_active)[e.to]) continue;
        if (e.from == op && (first == 0 || e.to < first)) first = e.to;
    }
    return first;
}

// Where an operator's first-target chain ends: its carrier, or the last operator of the chain.
Op root_of(const Graph& graph, Op op) {
    Op at = op;
    for (int step = 0; step < kMaxRootSteps && !graph.carriers.contains(at); ++step) {
        const Op next = first_target(graph, at);
        if (next == 0) break;
        at = next;
    }
    return at;
}

struct Placer {
    const Graph& graph;
    const std::array<bool, 7>& active;
    std::array<Op, 7> parent{};          // the active target an operator hangs under, 0 for a group root
    std::array<std::size_t, 7> slot{};   // grid column
    std::array<std::size_t, 7> row{};    // grid row from the bottom
    std::array<bool, 7> placed{};
    std::array<bool, 7> row_known{};

    // One row above the highest active target (0 for a group root).
    std::size_t row_of(Op op, int guard = 0) {
        if (row_known[op]) return row[op];
        std::size_t r = 0;
        if (parent[op] != 0 && guard < kMaxRootSteps) {
            for (const Edge& e : graph.edges)
                if (e.from == op && active[e.to] && !graph.carriers.contains(op))
                    r = std::max(r, row_of(e.to, guard + 1) + 1);
        }
        row_known[op] = true;
        row[op] = r;
        return r;
    }

    // Places op and its modulators from grid column x; returns the columns taken (at least 1).
    std::size_t place(Op op, std::size_t x) {
        placed[op] = true;
        std::size_t width = 0;
        for (Op m = 1; m <= kOpCount; ++m) {
            if (parent[m] != op || placed[m]) continue;
            width += place(m, x + width);
        }
        // Over the middle of its modulators (the left one of two middles).
        slot[op] = width == 0 ? x : x + (width - 1) / 2;
        return std::max<std::size_t>(width, 1);
    }
};

}  // namespace

const RackCell* RackLayout::cell_of(int op) const noexcept {
    for (const RackCell& cell : cells) {
        if (cell.op == op) return &cell;
    }
    return nullptr;
}

RackLayout rack_layout(const Graph& graph) {
    RackLayout layout;
    const std::array<bool, 7> active = active_ops(graph);
    for (Op op = 1; op <= kOpCount; ++op) {
        if (!active[op]) layout.loose.push_back(op);
    }

    Placer placer{graph, active};
    for (Op op = 1; op <= kOpCount; ++op)
        if (active[op] && !graph.carriers.contains(op)) placer.parent[op] = first_target(graph, op, &active);

    // Groups: the carriers in carrier order, then operators hanging under nothing, ascending.
    FixedList<Op, kOpCount> roots;
    for (Op c : graph.carriers)
        if (active[c]) roots.push_back(c);
    for (Op op = 1; op <= kOpCount; ++op)
        if (active[op] && !graph.carriers.contains(op) && placer.parent[op] == 0) roots.push_back(op);

    std::size_t x = 0;
    for (Op r : roots) x += placer.place(r, x);
    // A modulator chain that ends in itself cannot happen in an acyclic graph, but stay total.
    for (Op op = 1; op <= kOpCount; ++op)
        if (active[op] && !placer.placed[op]) x += placer.place(op, x);
    const std::size_t slots = std::min<std::size_t>(x, kOpCount);

    Depths depths{graph};
    std::size_t tallest = 0;
    for (std::size_t c = 0; c < slots; ++c) {
        RackCol col;
        FixedList<Op, kOpCount> members;
        for (Op op = 1; op <= kOpCount; ++op)
            if (placer.placed[op] && placer.slot[op] == c) members.push_back(op);
        std::sort(members.begin(), members.end(),
                  [&](Op a, Op b) { return placer.row_of(a) != placer.row_of(b) ? placer.row_of(a) < placer.row_of(b) : a < b; });
        for (Op op : members) {
            col.ops.push_back(op);
            layout.cells.push_back(RackCell{op, depths.of(op), c, placer.row_of(op)});
            tallest = std::max(tallest, placer.row_of(op) + 1);
        }
        if (!members.empty()) {
            col.root = root_of(graph, members[0]);
            col.top = members[members.size() - 1];
        }
        layout.cols.push_back(col);
    }

    const std::size_t spare = !layout.loose.empty() && layout.cols.size() < kOpCount ? 1 : 0;
    layout.shown_cols = std::clamp<std::size_t>(layout.cols.size() + spare, 4, kOpCount);
    layout.shown_rows = std::clamp<std::size_t>(tallest, 4, kOpCount);
    return layout;
}

}  // namespace tessaphon
