// Byte-level helpers shared by the two JSON readers: white space, hex digits, UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaphon::json_text {

// JSON white space only: space, tab, line feed, carriage return.
constexpr bool is_ws(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at text[pos]; -1 unless all four exist and are hex digits.
constexpr std::int32_t read_hex4(std::string_view text, std::size_t pos) noexcept {
    if (pos + 4 > text.size()) return -1;
    std::int32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = hex_digit(text[pos + i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Length of the valid UTF-8 character at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
constexpr std::size_t utf8_char_len(std::string_view s, std::size_t i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf;  // allowed range of the second byte
    if (b0 >= 0xc2 && b0 <= 0xdf) n = 2;
    else if (b0 >= 0xe0 && b0 <= 0xef) {
        n = 3;
        if (b0 == 0xe0) lo = 0xa0;
        if (b0 == 0xed) hi = 0x9f;
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        n = 4;
        if (b0 == 0xf0) lo = 0x90;
        if (b0 == 0xf4) hi = 0x8f;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
    return n;
}

constexpr bool valid_utf8(std::string_view s) noexcept {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_char_len(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

template <class Str>
void append_utf8(Str& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// The character a one-letter escape stands for; 0 for letters that are not escapes.
constexpr char simple_escape(char e) noexcept {
    switch (e) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

constexpr bool is_high_surrogate(std::int32_t u) noexcept { return u >= 0xd800 && u <= 0xdbff; }
constexpr bool is_low_surrogate(std::int32_t u) noexcept { return u >= 0xdc00 && u <= 0xdfff; }
constexpr char32_t combine_surrogates(std::int32_t hi, std::int32_t lo) noexcept {
    return static_cast<char32_t>((hi - 0xd800) * 0x400 + (lo - 0xdc00) + 0x10000);
}

}  // namespace tessaphon::json_text
