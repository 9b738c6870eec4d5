// Lenient JSON reader for the user library file and pasted patch lists: script-style
// numbers, raw control characters kept, strict surrogates, values nest at most 32 levels,
// repeated object keys all kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "state/json_value.h"

namespace tessaphon::popovers {

inline constexpr std::size_t kJvMaxDepth = 32;

// Reader state: the input and the current byte position.
class Jp {
public:
    explicit Jp(std::string_view text) noexcept : text(text) {}

    // Skips white space, then reads one value; depth 0 for the top value.
    std::optional<Jv> value(std::size_t depth);
    // One string; the byte at pos must be a double quote.
    std::optional<std::string> string();
    // Four hex digits of a \u escape at pos; pos moves past them on success.
    std::optional<std::uint16_t> hex4() noexcept;

    void skip_ws() noexcept;
    bool at_end() const noexcept { return pos >= text.size(); }

    std::string_view text;
    std::size_t pos = 0;

private:
    bool read_value(Jv& out, std::size_t depth);
    bool read_string(Jv::String& out);
    bool read_number(Jv& out) noexcept;
    bool read_array(Jv& out, std::size_t depth);
    bool read_object(Jv& out, std::size_t depth);
    bool read_keyword(std::string_view word) noexcept;
};

// One value surrounded by optional white space and nothing else.
std::optional<Jv> parse_jv(std::string_view text);

}  // namespace tessaphon::popovers
