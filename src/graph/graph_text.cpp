// Graph text form: reading any text into a normalised Graph, and writing the canonical line.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

#include "graph/graph.h"
#include "graph/json.h"

namespace tessaphon {
namespace {

// Enough for any graph an editor can produce with room to spare; only odd
// 600-byte texts (hundreds of tiny values) spill into the overflow resource.
constexpr std::size_t kScratchBytes = 16 * 1024;

// Truncates toward zero and saturates; NaN is 0, booleans are 0 or 1, everything else 0.
std::int64_t to_integer(const graph::json::Value& value) noexcept {
    // The fraction is cut off, so 2.9 becomes 2 and -2.9 becomes -2.
    if (const double* d = value.as_number()) {
        if (std::isnan(*d)) return 0;
        // Converting a double outside the int64 range is undefined, so both limits are tested
        // before the cast. The upper one is 2^63, which a double holds exactly, unlike the largest
        // int64. A value such as 1e30 saturates and is later dropped as an operator or clamped to
        // 100 as a depth.
        if (*d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    if (const bool* b = value.as_bool()) return *b ? 1 : 0;
    return 0;
}

RawGraph raw_from_object(const graph::json::Value& root, std::pmr::memory_resource* memory) {
    using graph::json::Value;
    // Missing members and members of the wrong type leave their field at its default. Ranges and
    // duplicates are not checked here; that is left to norm_graph.
    RawGraph raw(memory);
    if (const Value* a = root.find("a"); a != nullptr && a->as_string() != nullptr) {
        // The string needs the arena passed explicitly, otherwise it would use the default
        // resource.
        raw.tag.emplace(*a->as_string(), memory);
    }
    if (const Value* e = root.find("e"); e != nullptr && e->as_array() != nullptr) {
        for (const Value& item : *e->as_array()) {
            const auto* pair = item.as_array();
            // Extra elements are ignored, so [2,1,9] reads as the edge 2->1.
            if (pair == nullptr || pair->size() < 2) continue;
            raw.edges.emplace_back(to_integer((*pair)[0]), to_integer((*pair)[1]));
        }
    }
    if (const Value* c = root.find("c"); c != nullptr && c->as_array() != nullptr) {
        // An entry that is not a number or a boolean becomes 0, which norm_graph drops as out of
        // range.
        for (const Value& item : *c->as_array()) raw.carriers.push_back(to_integer(item));
    }
    if (const Value* l = root.find("l"); l != nullptr && l->as_array() != nullptr) {
        for (const Value& item : *l->as_array()) {
            if (item.as_object() == nullptr) continue;
            RawLoop loop(memory);
            // Without a usable "o" the list stays empty and norm_graph discards the loop; without
            // "d" the depth is 0.
            if (const Value* o = item.find("o"); o != nullptr && o->as_array() != nullptr) {
                for (const Value& op : *o->as_array()) loop.ops.push_back(to_integer(op));
            }
            if (const Value* d = item.find("d"); d != nullptr) loop.depth = to_integer(*d);
            raw.loops.push_back(std::move(loop));
        }
    }
    return raw;
}

// Appends into a fixed span; once something does not fit, the whole text is void.
class TextOut {
public:
    explicit TextOut(std::span<char> out) noexcept : out_(out) {}
    void put(std::string_view s) noexcept {
        // n_ never exceeds the span's size, so the subtraction cannot wrap. The flag stays false
        // after the first failure; otherwise a shorter later piece could still fit and leave a
        // text with a gap.
        if (!fits_ || s.size() > out_.size() - n_) {
            fits_ = false;
            return;
        }
        std::copy(s.begin(), s.end(), out_.begin() + static_cast<std::ptrdiff_t>(n_));
        n_ += s.size();
    }
    void put_uint(unsigned value) noexcept {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    // 0 can stand for failure because a complete text is never empty.
    std::size_t length() const noexcept { return fits_ ? n_ : 0; }

private:
    std::span<char> out_;
    std::size_t n_ = 0;
    bool fits_ = true;
};

}  // namespace

Graph parse_graph(std::string_view text, std::pmr::memory_resource* overflow) {
    if (text.size() > kMaxGraphText) return default_graph();
    std::array<std::byte, kScratchBytes> scratch;
    // The arena must outlive the reader, the parse tree and the raw lists, and it is declared
    // before them so that it is destroyed after them. The returned Graph owns its tag and keeps
    // its lists inline, so it holds nothing from the scratch memory.
    std::pmr::monotonic_buffer_resource arena(scratch.data(), scratch.size(), overflow);
    graph::json::P reader(text, &arena);
    const auto root = reader.value();  // whatever follows the value is ignored
    if (!root || root->as_object() == nullptr) return default_graph();
    return norm_graph(raw_from_object(*root, &arena));
}

// Writes the tag in valid form, the edges and carriers sorted and the depths clamped, but does not
// remove duplicates or bad operators. Loops keep their stored order. classic_graph(1, 0) gives
// {"a":"c1","e":[[2,1],[3,2],[4,3]],"c":[1],"l":[{"o":[4],"d":0}]}.
std::size_t graph_string_into(const Graph& graph, std::span<char> out) noexcept {
    TextOut w(out);
    w.put("{\"a\":\"");
    // Valid tags hold only letters, digits and a plus sign, so no JSON escaping is needed.
    w.put(valid_tag(graph.tag) ? std::string_view(graph.tag) : std::string_view("u"));
    w.put("\",\"e\":[");
    auto edges = graph.edges;  // fixed lists: sorting copies never allocates
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        w.put(i == 0 ? "[" : ",[");
        w.put_uint(edges[i].from);
        w.put(",");
        w.put_uint(edges[i].to);
        w.put("]");
    }
    w.put("],\"c\":[");
    auto carriers = graph.carriers;
    std::sort(carriers.begin(), carriers.end());
    for (std::size_t i = 0; i < carriers.size(); ++i) {
        if (i > 0) w.put(",");
        w.put_uint(carriers[i]);
    }
    w.put("],\"l\":[");
    for (std::size_t i = 0; i < graph.loops.size(); ++i) {
        const Loop& loop = graph.loops[i];
        w.put(i == 0 ? "{\"o\":[" : ",{\"o\":[");
        for (std::size_t k = 0; k < loop.ops.size(); ++k) {
            if (k > 0) w.put(",");
            w.put_uint(loop.ops[k]);
        }
        w.put("],\"d\":");
        // Clamping comes before the cast, since -1 as unsigned would print as a huge number.
        w.put_uint(static_cast<unsigned>(std::clamp(loop.depth, 0, 100)));
        w.put("}");
    }
    w.put("]}");
    return w.length();
}

std::string graph_string(const Graph& graph) {
    std::array<char, kGraphStringCapacity> text;
    // valid_tag accepts any number of zeros after "d+", so such a tag can outgrow the array and
    // still be written in full.
    if (const std::size_t n = graph_string_into(graph, text); n > 0) return std::string(text.data(), n);
    // Only a hand-set tag far longer than four bytes gets here; this buffer fits any tag.
    std::string out(kGraphStringCapacity + graph.tag.size(), '\0');
    // Cuts the zero padding down to the length actually written.
    out.resize(graph_string_into(graph, out));
    return out;
}

}  // namespace tessaphon
