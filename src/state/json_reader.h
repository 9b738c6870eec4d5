// Strict JSON reader for patch codes and step patterns (values nest at most 64 levels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "state/json_scan.h"
#include "state/json_value.h"

namespace tessaphon::state {

inline constexpr std::size_t kJsonMaxDepth = 64;

struct StrictJson;

// Reader state: the input and the current byte position. Callers skip white space around
// a value themselves (value() skips none) and check what follows by looking at pos
// afterwards. Everything the reader builds comes from mem, so a fixed arena keeps it off
// the heap.
using Jp = JsonScan<StrictJson>;

// What makes the reader strict: exact number grammar, no raw control characters, lone
// surrogate escapes become U+FFFD, a repeated object key replaces the earlier value in place.
struct StrictJson {
    using Value = Json;
    using StringResult = Json::String;
    static constexpr std::size_t kMaxDepth = kJsonMaxDepth;
    static constexpr bool kValueSkipsSpace = false;

    // Finds repeated keys through a hash index once an object grows long, so hostile
    // input with many keys stays linear.
    class Keys {
    public:
        explicit Keys(std::pmr::memory_resource* mem) : index_(mem) {}
        void add(Json::Object& members, Json::String key, Json value);

    private:
        std::pmr::unordered_multimap<std::size_t, std::size_t> index_;  // key hash -> member
    };

    static bool read_number(Jp& scan, Json& out) noexcept;
    static bool append_unit(Jp& scan, std::uint16_t unit, Json::String& out);
    static bool append_raw(Jp& scan, Json::String& out);
};

// White space, one value, white space, end of text: the form patch codes and step
// patterns are read in.
std::optional<Json> parse_json(std::string_view text,
                               std::pmr::memory_resource* mem = std::pmr::get_default_resource());

}  // namespace tessaphon::state
