// Column layout of the rack: each active operator joins the column of the carrier its
// first-target chain ends on, stacked by depth, deepest at the top.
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

Op first_target(const Graph& graph, Op op) {
    Op first = 0;
    for (const Edge& e : graph.edges) {
        if (e.from == op && (first == 0 || e.to < first)) first = e.to;
    }
    return first;
}

Op root_of(const Graph& graph, Op op) {
    Op at = op;
    for (int step = 0; step < kMaxRootSteps && !graph.carriers.contains(at); ++step) {
        const Op next = first_target(graph, at);
        if (next == 0) break;
        at = next;
    }
    return at;
}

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

    struct Member {
        Op op;
        int depth;
    };
    FixedList<FixedList<Member, kOpCount>, kOpCount> members;
    for (Op carrier : graph.carriers) {
        RackCol col;
        col.root = carrier;
        layout.cols.push_back(col);
        members.push_back({});
    }

    Depths depths{graph};
    for (Op op = 1; op <= kOpCount; ++op) {
        if (!active[op]) continue;
        const Op root = root_of(graph, op);
        std::size_t c = 0;
        while (c < layout.cols.size() && layout.cols[c].root != root) ++c;
        if (c == layout.cols.size()) {
            RackCol col;
            col.root = root;
            layout.cols.push_back(col);
            members.push_back({});
        }
        members[c].push_back(Member{op, depths.of(op)});
    }

    std::size_t tallest = 0;
    for (std::size_t c = 0; c < layout.cols.size(); ++c) {
        auto& group = members[c];
        std::sort(group.begin(), group.end(), [](const Member& a, const Member& b) {
            return a.depth != b.depth ? a.depth > b.depth : a.op < b.op;
        });
        RackCol& col = layout.cols[c];
        if (!group.empty()) col.top = group[0].op;
        for (std::size_t i = group.size(); i-- > 0;) col.ops.push_back(group[i].op);
        for (std::size_t i = 0; i < group.size(); ++i) {
            layout.cells.push_back(RackCell{group[i].op, group[i].depth, c, group.size() - 1 - i});
        }
        tallest = std::max(tallest, group.size());
    }

    const std::size_t spare = !layout.loose.empty() && layout.cols.size() < kOpCount ? 1 : 0;
    layout.shown_cols = std::clamp<std::size_t>(layout.cols.size() + spare, 4, kOpCount);
    layout.shown_rows = std::clamp<std::size_t>(tallest, 4, kOpCount);
    return layout;
}

}  // namespace tessaphon
