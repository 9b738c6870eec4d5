// Lenient JSON reader for the user library file and pasted patch lists: script-style
// numbers, raw control characters kept, strict surrogates, values nest at most 32 levels,
// repeated object keys all kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "state/json_scan.h"
#include "state/json_value.h"

namespace tessaphon::popovers {

inline constexpr std::size_t kJvMaxDepth = 32;

template <bool KeepInfinite>
struct LenientPolicy;
using LenientJson = LenientPolicy<false>;

// Reader state: the input and the current byte position. value() skips white space
// before the value.
using Jp = JsonScan<LenientJson>;

// What makes the reader lenient: script-style numbers (finite only), raw control
// characters kept, lone surrogate escapes rejected, repeated object keys all kept.
// KeepInfinite: a number beyond the double range reads as an infinity instead of failing
// the whole text (the library file's reading, where one such value must not hide the
// rest of the file; the patch check then drops just that value).
template <bool KeepInfinite>
struct LenientPolicy {
    using Jp = JsonScan<LenientPolicy>;
    using Value = Jv;
    using StringResult = std::string;
    static constexpr std::size_t kMaxDepth = kJvMaxDepth;
    static constexpr bool kValueSkipsSpace = true;

    struct Keys {
        explicit Keys(std::pmr::memory_resource*) noexcept {}
        void add(Jv::Object& members, Jv::String key, Jv value) {
            members.push_back(Jv::Member{std::move(key), std::move(value)});
        }
    };

    static bool read_number(Jp& scan, Jv& out) noexcept;
    static bool append_unit(Jp& scan, std::uint16_t unit, Jv::String& out);
    static bool append_raw(Jp& scan, Jv::String& out);
};

// One value surrounded by optional white space and nothing else.
std::optional<Jv> parse_jv(std::string_view text);
// The same, with numbers beyond the double range kept as infinities.
std::optional<Jv> parse_jv_keeping_infinities(std::string_view text);

}  // namespace tessaphon::popovers
