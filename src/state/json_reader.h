// Strict JSON reader for patch codes and step patterns (values nest at most 64 levels).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "state/json_value.h"

namespace tessaphon::state {

inline constexpr std::size_t kJsonMaxDepth = 64;

// Reader state: the input and the current byte position. Callers skip white space around
// a value themselves and check what follows by looking at pos afterwards. Everything the
// reader builds comes from mem, so a fixed arena keeps it off the heap.
class Jp {
public:
    explicit Jp(std::string_view text,
                std::pmr::memory_resource* mem = std::pmr::get_default_resource()) noexcept
        : text(text), mem_(mem) {}

    // One value at pos (no leading white space skipped); depth 0 for the top value.
    // nullopt on malformed input, too deep nesting, or when mem runs out.
    std::optional<Json> value(std::size_t depth);
    // One string; the byte at pos must be a double quote.
    std::optional<Json::String> string();
    // Four hex digits of a \u escape at pos; pos moves past them on success.
    std::optional<std::uint16_t> hex4() noexcept;

    void skip_ws() noexcept;
    bool at_end() const noexcept { return pos >= text.size(); }

    std::string_view text;
    std::size_t pos = 0;

private:
    bool read_value(Json& out, std::size_t depth);
    bool read_string(Json::String& out);
    bool read_number(Json& out) noexcept;
    bool read_array(Json& out, std::size_t depth);
    bool read_object(Json& out, std::size_t depth);
    bool read_keyword(std::string_view word) noexcept;

    std::pmr::memory_resource* mem_;
};

// White space, one value, white space, end of text: the form patch codes and step
// patterns are read in.
std::optional<Json> parse_json(std::string_view text,
                               std::pmr::memory_resource* mem = std::pmr::get_default_resource());

}  // namespace tessaphon::state
