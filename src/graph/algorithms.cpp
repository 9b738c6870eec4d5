// The ready-made routings: the default graph, six classic algorithms and the 32 six-operator DX7 layouts.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
#include <string_view>

#include "graph/graph.h"

namespace tessaphon {
namespace {

// Operators as digits: edges are modulator-target pairs ("21" is 2 -> 1), the
// loop is the chain of its single feedback loop in order.
struct Row {
    std::string_view edges;
    std::string_view carriers;
    std::string_view loop;
};

// Classic algorithms use operators 1..4; each gets one loop on operator 4.
const Row kClassic[6] = {
    {"21 32 43", "1", "4"},  // STACK
    {"21 32", "14", "4"},  // STACK+1
    {"21 43", "13", "4"},  // PAIRS
    {"21 31 42", "1", "4"},  // BRANCH
    {"21 31 41", "1", "4"},  // FAN
    {"", "1234", "4"},  // ORGAN
};

const Row kDx7[32] = {
    {"21 43 54 65", "13", "6"},
    {"21 43 54 65", "13", "2"},
    {"21 32 54 65", "14", "6"},
    {"21 32 54 65", "14", "654"},
    {"21 43 65", "135", "6"},
    {"21 43 65", "135", "65"},
    {"21 43 53 65", "13", "6"},
    {"21 43 53 65", "13", "4"},
    {"21 43 53 65", "13", "2"},
    {"21 32 54 64", "14", "3"},
    {"21 32 54 64", "14", "6"},
    {"21 43 53 63", "13", "2"},
    {"21 43 53 63", "13", "6"},
    {"21 43 54 64", "13", "6"},
    {"21 43 54 64", "13", "2"},
    {"21 31 51 43 65", "1", "6"},
    {"21 31 51 43 65", "1", "2"},
    {"21 31 41 54 65", "1", "3"},
    {"21 32 64 65", "145", "6"},
    {"31 32 54 64", "124", "3"},
    {"31 32 64 65", "1245", "3"},
    {"21 63 64 65", "1345", "6"},
    {"32 64 65", "1245", "6"},
    {"63 64 65", "12345", "6"},
    {"64 65", "12345", "6"},
    {"32 54 64", "124", "6"},
    {"32 54 64", "124", "3"},
    {"21 43 54", "136", "5"},
    {"43 65", "1235", "6"},
    {"43 54", "1236", "5"},
    {"65", "12345", "6"},
    {"", "123456", "6"},
};

// Built in a stack arena that cannot spill (the rows are tiny and every list is
// reserved to size), so the named graphs never touch the heap: the engine may
// fall back to the default graph on the audio thread.
Graph from_row(const Row& row, char tag_letter, std::int64_t number, std::int64_t depth) {
    std::array<std::byte, 1024> buffer;
    std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size(), std::pmr::null_memory_resource());
    RawGraph raw(&arena);

    std::array<char, 3> tag{tag_letter};  // letter and one or two digits
    std::size_t tag_length = 1;
    if (number >= 10) tag[tag_length++] = static_cast<char>('0' + number / 10);
    tag[tag_length++] = static_cast<char>('0' + number % 10);
    raw.tag.emplace(std::string_view(tag.data(), tag_length), &arena);

    raw.edges.reserve((row.edges.size() + 1) / 3);
    for (std::size_t i = 0; i + 1 < row.edges.size(); i += 3) {
        raw.edges.emplace_back(row.edges[i] - '0', row.edges[i + 1] - '0');
    }
    raw.carriers.reserve(row.carriers.size());
    for (char c : row.carriers) raw.carriers.push_back(c - '0');
    RawLoop loop(&arena);
    loop.ops.reserve(row.loop.size());
    for (char c : row.loop) loop.ops.push_back(c - '0');
    loop.depth = depth;
    raw.loops.reserve(1);
    raw.loops.push_back(std::move(loop));
    return norm_graph(raw);
}

}  // namespace

Graph default_graph() { return classic_graph(1, 0); }

Graph classic_graph(std::int64_t number, std::int64_t feedback) {
    const std::int64_t n = std::clamp<std::int64_t>(number, 1, 6);
    return from_row(kClassic[n - 1], 'c', n, std::clamp<std::int64_t>(feedback, 0, 100));
}

Graph dx7_graph(std::int64_t number) {
    const std::int64_t n = std::clamp<std::int64_t>(number, 1, 32);
    return from_row(kDx7[n - 1], 'd', n, 0);
}

}  // namespace tessaphon
