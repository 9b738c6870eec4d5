// Allocation-free routing text handling for the engine.
#include "engine/graph_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "graph/graph.h"

namespace tessaphon {

namespace {

// Turns routing text into a compiled graph and writes graphs back as compact JSON. Writer appends
// pieces to a fixed buffer and remembers an overflow, and write_graph_text lays out the whole text
// through it. After an edit, sync_graph_in_place rebuilds the graph, formats it on the stack and
// stores the result. An overflow comes out as length 0, and the stored text then stays as it was.
class Writer {
public:
    explicit Writer(std::span<char> out) noexcept : out_(out) {}
    void put(std::string_view s) noexcept {
        // A piece that does not fit is dropped whole. Shorter pieces may still land afterwards,
        // but ok_ stays false and done reports 0.
        if (n_ + s.size() > out_.size()) { ok_ = false; return; }
        std::copy(s.begin(), s.end(), out_.begin() + static_cast<std::ptrdiff_t>(n_));
        n_ += s.size();
    }
    void num(long long v) noexcept {
        // The longest 64-bit value takes 20 characters with its sign, so the conversion has room.
        char tmp[24];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
    }
    std::size_t done() const noexcept { return ok_ ? n_ : 0; }

private:
    std::span<char> out_;
    std::size_t n_ = 0;
    bool ok_ = true;
};

std::int64_t saturate(double v) noexcept {
    if (std::isnan(v)) return 0;
    // Both bounds lie just inside the 64-bit range, so the final cast is defined; 1e19 or infinity
    // gives INT64_MAX.
    if (v <= -9.2e18) return INT64_MIN;
    if (v >= 9.2e18) return INT64_MAX;
    return static_cast<std::int64_t>(v);
}

}  // namespace

std::size_t write_graph_text(const Graph& g, std::span<char> out) noexcept {
    Writer w(out);
    w.put("{\"a\":\"");
    w.put(valid_tag(g.tag) ? std::string_view(g.tag) : std::string_view("u"));
    w.put("\",\"e\":[");
    for (std::size_t i = 0; i < g.edges.size(); ++i) {
        if (i) w.put(",");
        w.put("[");
        w.num(g.edges[i].from);
        w.put(",");
        w.num(g.edges[i].to);
        w.put("]");
    }
    w.put("],\"c\":[");
    for (std::size_t i = 0; i < g.carriers.size(); ++i) {
        if (i) w.put(",");
        w.num(g.carriers[i]);
    }
    w.put("],\"l\":[");
    for (std::size_t i = 0; i < g.loops.size(); ++i) {
        if (i) w.put(",");
        w.put("{\"o\":[");
        const Loop& loop = g.loops[i];
        for (std::size_t k = 0; k < loop.ops.size(); ++k) {
            if (k) w.put(",");
            w.num(loop.ops[k]);
        }
        w.put("],\"d\":");
        w.num(std::clamp(loop.depth, 0, 100));
        w.put("}");
    }
    w.put("]}");
    return w.done();
}

CompiledGraph compile_graph_text(std::string_view text) noexcept {
    return compile_graph(parse_graph(text));
}

// An algo edit replaces the whole graph, while an fb edit keeps it and changes only the first
// loop's depth. Other keys leave the patch untouched.
void sync_graph_in_place(P& patch, Key key) noexcept {
    Graph g;
    if (key == Key::algo) {
        g = classic_graph(saturate(std::trunc(patch.num(Key::algo))), saturate(std::floor(patch.num(Key::fb) + 0.5)));
    } else if (key == Key::fb) {
        g = parse_graph(patch.str_(Key::algoGraph));
        if (!g.loops.empty()) {
            // Rounds halves up, so 37.5 becomes 38. NaN passes through std::clamp, hence the test
            // before the cast to int.
            const double depth = std::clamp(std::floor(patch.num(Key::fb) + 0.5), 0.0, 100.0);
            g.loops[0].depth = std::isnan(depth) ? 0 : static_cast<int>(depth);
        }
    } else {
        return;
    }
    std::array<char, 1024> buf;
    const std::size_t n = write_graph_text(g, buf);
    if (n > 0) patch.set_str(Key::algoGraph, std::string_view(buf.data(), n));
}

}  // namespace tessaphon
