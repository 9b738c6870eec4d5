// The routing graph of the six operators: model, canonical text form, compilation and named algorithms.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/compiled_graph.h"
#include "rt/fixed_list.h"

namespace tessaphon {

using Op = std::uint8_t;  // operator number 1..6
inline constexpr int kOpCount = 6;
inline constexpr std::size_t kMaxGraphText = 600;  // longer graph texts are not read at all

// `from` modulates `to`: the output of `from` is added to the phase input of `to`.
struct Edge {
    Op from = 0;
    Op to = 0;
    friend constexpr auto operator<=>(const Edge&, const Edge&) = default;
};

// Feedback: ops[0] -> ops[1] -> ... are edges, and the last operator's output is
// fed back into ops[0]. A single operator feeds back into itself.
struct Loop {
    FixedList<Op, kOpCount> ops;
    int depth = 0;  // percent, 0..100
    friend bool operator==(const Loop&, const Loop&) = default;
};

using OpPath = FixedList<Op, kOpCount>;

// Every Graph returned by this module is normalised: tag valid; edges in range,
// without self edges, duplicates or directed cycles, sorted by (from, to);
// carriers in range, unique, sorted; at most four loops of distinct in-range
// operators whose consecutive pairs are edges, depth 0..100. Editors may change
// the fields freely and re-normalise with norm_graph(to_raw(g)).
struct Graph {
    std::string tag = "u";  // "u", "c1".."c6" or "d1".."d32"; at most four bytes, so never on the heap
    FixedList<Edge, 30> edges;  // room for every ordered pair; a normalised graph has at most 15
    FixedList<Op, kOpCount> carriers;
    FixedList<Loop, kMaxLoops> loops;

    // True when from == to, else whether a chain of edges leads from `from` to `to`.
    bool reaches(int from, int to) const noexcept;
    // Shortest chain from, ..., to (both ends included), found breadth-first with
    // successors in edge order; none when unreachable or an end is not 1..6.
    std::optional<OpPath> path(int from, int to) const noexcept;
    static bool reaches(const Graph& graph, int from, int to) noexcept { return graph.reaches(from, to); }
    static std::optional<OpPath> path(const Graph& graph, int from, int to) noexcept {
        return graph.path(from, to);
    }

    friend bool operator==(const Graph&, const Graph&) = default;
};

// A graph before normalisation: any integers, any lengths, optional tag. The
// lists take a memory resource so parse_graph can build them in its arena.
struct RawLoop {
    std::pmr::vector<std::int64_t> ops;
    std::int64_t depth = 0;
    RawLoop() = default;
    explicit RawLoop(std::pmr::memory_resource* memory) : ops(memory) {}
};
struct RawGraph {
    std::optional<std::pmr::string> tag;
    std::pmr::vector<std::pair<std::int64_t, std::int64_t>> edges;
    std::pmr::vector<std::int64_t> carriers;
    std::pmr::vector<RawLoop> loops;
    RawGraph() = default;
    explicit RawGraph(std::pmr::memory_resource* memory) : edges(memory), carriers(memory), loops(memory) {}
};

// Never fails: text over 600 bytes, text that is not JSON, or JSON that is not
// an object yields default_graph(); bad parts of an object are dropped. The
// parse tree lives in a scratch arena on the stack; `overflow` receives what
// does not fit there (only pathological texts need it).
Graph parse_graph(std::string_view text,
                  std::pmr::memory_resource* overflow = std::pmr::get_default_resource());
Graph norm_graph(const RawGraph& raw);
RawGraph to_raw(const Graph& graph);

// Canonical one-line text: {"a":TAG,"e":[[f,t],...],"c":[...],"l":[{"o":[...],"d":D},...]}.
std::string graph_string(const Graph& graph);

// Room for the canonical text of any graph whose tag is at most four bytes
// (every normalised graph): the longest such text, every list full of
// three-digit numbers, is 514 bytes.
inline constexpr std::size_t kGraphStringCapacity = 1024;

// graph_string without allocating, for the audio thread: writes the text into
// `out` and returns its length, or 0 when `out` is too small.
std::size_t graph_string_into(const Graph& graph, std::span<char> out) noexcept;

bool valid_tag(std::string_view text) noexcept;
std::string graph_name(const Graph& graph);  // "STACK" .. "ORGAN", "DX7 n" or "CUSTOM"

CompiledGraph compile_graph(const Graph& graph) noexcept;
std::array<bool, 7> active_ops(const Graph& graph) noexcept;  // slot 0 unused

Graph default_graph();                                            // classic STACK, no feedback
Graph classic_graph(std::int64_t number, std::int64_t feedback);  // number clamped to 1..6
Graph dx7_graph(std::int64_t number);                             // number clamped to 1..32
std::string_view classic_name(std::int64_t number) noexcept;      // clamped to 1..6

}  // namespace tessaphon
