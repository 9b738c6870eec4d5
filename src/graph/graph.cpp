// Graph normalisation, tags and names, and the reachability queries the editors use.
#include "graph/graph.h"

#include <algorithm>
#include <charconv>

namespace tessaphon {
namespace {

// Turns loose integers into a normalised graph and answers questions about it. norm_graph accepts
// edges one at a time, asking reaches whether each would close a cycle, and then checks loops
// against the edges it kept. to_raw goes the other way, so an edited graph can be passed through
// the same rules again. The searches and active_ops tolerate out-of-range operators, because they
// may also meet graphs that have not been normalised yet.
constexpr bool in_range(std::int64_t op) noexcept { return op >= 1 && op <= kOpCount; }

constexpr std::array<std::string_view, 6> kClassicNames = {"STACK", "STACK+1", "PAIRS",
                                                           "BRANCH", "FAN", "ORGAN"};

// Decimal integer with an optional sign, nothing else; overflow is "not a number".
std::optional<std::int64_t> parse_int(std::string_view s) noexcept {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // from_chars reads a minus sign itself, so without the second sign test "+-5" would pass as
    // -5.
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Stopping before the end means trailing characters, so "12x" is refused rather than read as
    // 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

bool valid_tag(std::string_view text) noexcept {
    if (text == "u") return true;
    if (text.size() == 2 && text[0] == 'c') return text[1] >= '1' && text[1] <= '6';
    if (text.size() < 2 || text[0] != 'd' || text[1] == '0') return false;
    std::string_view number = text.substr(1);
    // "d03" has already failed on its zero, but "d+03" loses the plus here and passes as 3.
    if (number.front() == '+') number.remove_prefix(1);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto value = parse_int(number);
    return value && *value >= 1 && *value <= 32;
}

std::string graph_name(const Graph& graph) {
    const std::string_view tag = graph.tag;
    if (!tag.empty() && tag.front() == 'd') {
        // The number is printed afresh from its value, so the tag "d+03" is named "DX7 3".
        return "DX7 " + std::to_string(parse_int(tag.substr(1)).value_or(1));
    }
    if (!tag.empty() && tag.front() == 'c') {
        return std::string(classic_name(parse_int(tag.substr(1)).value_or(1)));
    }
    return "CUSTOM";
}

std::string_view classic_name(std::int64_t number) noexcept {
    return kClassicNames[static_cast<std::size_t>(std::clamp<std::int64_t>(number, 1, 6) - 1)];
}

bool Graph::reaches(int from, int to) const noexcept {
    // Equality is tested before the range, so equal operators count as reached even outside 1..6.
    if (from == to) return true;
    if (!in_range(from) || !in_range(to)) return false;
    std::array<bool, 7> seen{};
    FixedList<Op, kOpCount> stack;  // each operator is pushed at most once
    seen[from] = true;
    stack.push_back(static_cast<Op>(from));
    while (!stack.empty()) {
        const Op op = stack.back();
        stack.pop_back();
        for (const Edge& e : edges) {
            if (e.from != op || !in_range(e.to) || seen[e.to]) continue;
            if (e.to == to) return true;
            seen[e.to] = true;
            stack.push_back(e.to);
        }
    }
    return false;
}

std::optional<OpPath> Graph::path(int from, int to) const noexcept {
    if (!in_range(from) || !in_range(to)) return std::nullopt;
    std::array<Op, 7> previous{};  // 0 = not reached
    std::array<Op, kOpCount> queue{};
    std::size_t head = 0, tail = 0;
    // The start is its own predecessor, which marks it as visited. An operator enters the queue
    // only while its entry is 0, so six slots are enough.
    previous[from] = static_cast<Op>(from);
    queue[tail++] = static_cast<Op>(from);
    while (head < tail && previous[to] == 0) {
        const Op op = queue[head++];
        for (const Edge& e : edges) {
            if (e.from != op || !in_range(e.to) || previous[e.to] != 0) continue;
            previous[e.to] = op;
            queue[tail++] = e.to;
        }
    }
    if (previous[to] == 0) return std::nullopt;
    OpPath reversed;
    // Predecessors lead backwards from the target. With edges 4->3, 3->2 and 2->1, path(4, 1)
    // collects 1, 2, 3, 4 and the last loop turns it into 4, 3, 2, 1. Equal ends give a single
    // operator.
    for (Op op = static_cast<Op>(to); op != from; op = previous[op]) reversed.push_back(op);
    reversed.push_back(static_cast<Op>(from));
    OpPath result;
    for (auto it = reversed.end(); it != reversed.begin();) result.push_back(*--it);
    return result;
}

Graph norm_graph(const RawGraph& raw) {
    Graph g;

    // Of two edges that would close a cycle, the earlier one wins.
    for (const auto& [a, b] : raw.edges) {
        // The range test must come before the narrowing to Op, where 258 would turn into 2.
        if (a == b || !in_range(a) || !in_range(b)) continue;
        const Edge edge{static_cast<Op>(a), static_cast<Op>(b)};
        // a -> b closes a cycle exactly when b already reaches a: after 2->1 is kept, 1->2 is
        // dropped.
        if (g.edges.contains(edge) || g.reaches(edge.to, edge.from)) continue;
        g.edges.push_back(edge);
    }

    for (std::int64_t c : raw.carriers) {
        if (in_range(c) && !g.carriers.contains(static_cast<Op>(c))) g.carriers.push_back(static_cast<Op>(c));
    }
    std::sort(g.carriers.begin(), g.carriers.end());

    for (const RawLoop& raw_loop : raw.loops) {
        if (g.loops.full()) break;
        Loop loop;
        for (std::int64_t op : raw_loop.ops) {
            if (in_range(op) && !loop.ops.contains(static_cast<Op>(op))) loop.ops.push_back(static_cast<Op>(op));
        }
        if (loop.ops.empty()) continue;
        bool chained = true;
        // A single operator has no pairs to check and always passes. Repeats are already gone, so
        // 4, 4, 3 is judged as 4, 3 and needs the edge 4->3.
        for (std::size_t i = 0; i + 1 < loop.ops.size(); ++i) {
            chained = chained && g.edges.contains(Edge{loop.ops[i], loop.ops[i + 1]});
        }
        if (!chained) continue;
        loop.depth = static_cast<int>(std::clamp<std::int64_t>(raw_loop.depth, 0, 100));
        g.loops.push_back(loop);
    }

    // Cutting to four bytes first means an over-long tag can still become valid ("d+032" -> "d+03").
    if (raw.tag) {
        const std::string_view cut = std::string_view(*raw.tag).substr(0, 4);
        g.tag = valid_tag(cut) ? std::string(cut) : std::string("u");
    }

    // Sorting waits until the end because acceptance depends on the order in which the raw edges
    // arrive.
    std::sort(g.edges.begin(), g.edges.end());
    return g;
}

// Copies without checking anything; the lists use the default memory resource, so this may
// allocate.
RawGraph to_raw(const Graph& graph) {
    RawGraph raw;
    raw.tag.emplace(graph.tag);
    for (const Edge& e : graph.edges) raw.edges.emplace_back(e.from, e.to);
    raw.carriers.assign(graph.carriers.begin(), graph.carriers.end());
    for (const Loop& loop : graph.loops) {
        RawLoop raw_loop;
        raw_loop.ops.assign(loop.ops.begin(), loop.ops.end());
        raw_loop.depth = loop.depth;
        raw.loops.push_back(std::move(raw_loop));
    }
    return raw;
}

std::array<bool, 7> active_ops(const Graph& graph) noexcept {
    std::array<bool, 7> active{};
    for (Op c : graph.carriers) {
        if (in_range(c)) active[c] = true;
    }
    for (const Loop& loop : graph.loops) {
        for (Op op : loop.ops) {
            if (in_range(op)) active[op] = true;
        }
    }
    // Activity spreads from targets back to their modulators, and one pass may not be enough. With
    // edges 1->2, 2->3 and carrier 3, the first pass activates 2, the second 1, and the third
    // finds nothing new.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Edge& e : graph.edges) {
            if (in_range(e.from) && in_range(e.to) && active[e.to] && !active[e.from]) {
                active[e.from] = true;
                changed = true;
            }
        }
    }
    return active;
}

}  // namespace tessaphon
