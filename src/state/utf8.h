// UTF-8 text by characters (code points), without allocating.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaphon {

// The first `chars` characters of UTF-8 text; the whole text when shorter.
std::string_view utf8_prefix(std::string_view text, std::size_t chars) noexcept;

// `text` with every byte that does not start a valid UTF-8 character (shortest form, no
// surrogates, at most U+10FFFF) replaced by U+FFFD, so JSON readers accept it.
std::string utf8_scrub(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space property.
std::string_view trim_unicode_space(std::string_view text) noexcept;

}  // namespace tessaphon
