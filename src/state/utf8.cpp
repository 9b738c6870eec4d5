// Character-wise UTF-8 helpers: prefixes by character count and Unicode white space trimming.
#include "state/utf8.h"

#include "state/json_text.h"

namespace tessaphon {

// Stops at the first byte of the character after the last one wanted, so a cut never splits a
// character. For "aéb" (4 bytes) and chars = 2, the scan counts a and é, then stops at index 3 and
// returns 3 bytes.
std::string_view utf8_prefix(std::string_view text, std::size_t chars) noexcept {
    // A character starts at every byte that is not a continuation byte (10xxxxxx).
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == chars) return text.substr(0, i);
        ++seen;
    }
    return text;
}

std::string utf8_scrub(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = json_text::utf8_char_len(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the next byte gets its own chance to start a character.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

namespace {

// Decodes the UTF-8 character at s[i]; returns its length (0 when malformed).
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) noexcept {
    const auto b = static_cast<unsigned char>(s[i]);
    // Continuation bytes, C0 and C1 (overlong forms) and F5 upward cannot start a character and
    // give length 0.
    std::size_t n = b < 0x80 ? 1 : b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : b >= 0xf0 && b < 0xf5 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = n == 1 ? b : n == 2 ? b & 0x1f : n == 3 ? b & 0x0f : b & 0x07;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: E3 80 80 goes from 3 to 0xC0 to 0x3000, the
        // ideographic space.
        cp = (cp << 6) | (c & 0x3f);
    }
    return n;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
           c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) noexcept {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp = 0;
        const std::size_t n = decode_at(s, begin, cp);
        // A malformed byte ends the trimming, so it stays in the result.
        if (n == 0 || !is_unicode_space(cp)) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over at most three continuation bytes to find where the last character
        // starts.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80 && end - start < 4) --start;
        char32_t cp = 0;
        const std::size_t n = decode_at(s, start, cp);
        // The character must end exactly at `end`. For a space followed by a stray 0x80, the
        // decoded length is 1 but the span is 2, so nothing is cut.
        if (n != end - start || !is_unicode_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace tessaphon
