// Lenient JSON reader (library file, pasted lists).
#include "state/json_lenient_reader.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "state/js_number.h"
#include "state/json_text.h"

namespace tessaphon::popovers {
namespace {

using namespace json_text;

constexpr bool is_number_byte(char c) noexcept {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

void Jp::skip_ws() noexcept {
    while (pos < text.size() && is_ws(text[pos])) ++pos;
}

std::optional<std::uint16_t> Jp::hex4() noexcept {
    const std::int32_t v = read_hex4(text, pos);
    if (v < 0) return std::nullopt;
    pos += 4;
    return static_cast<std::uint16_t>(v);
}

std::optional<Jv> Jp::value(std::size_t depth) {
    try {
        Jv out;
        if (!read_value(out, depth)) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> Jp::string() {
    try {
        Jv::String s;
        if (!read_string(s)) return std::nullopt;
        return std::string(s);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

bool Jp::read_value(Jv& out, std::size_t depth) {
    if (depth > kJvMaxDepth) return false;
    skip_ws();
    if (at_end()) return false;
    switch (text[pos]) {
        case '"': {
            Jv::String s;
            if (!read_string(s)) return false;
            out = Jv(std::move(s));
            return true;
        }
        case '[': return read_array(out, depth);
        case '{': return read_object(out, depth);
        case 't':
            if (!read_keyword("true")) return false;
            out = Jv(true);
            return true;
        case 'f':
            if (!read_keyword("false")) return false;
            out = Jv(false);
            return true;
        case 'n':
            if (!read_keyword("null")) return false;
            out = Jv();
            return true;
        default: return read_number(out);
    }
}

bool Jp::read_keyword(std::string_view word) noexcept {
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}

bool Jp::read_number(Jv& out) noexcept {
    std::size_t end = pos;
    while (end < text.size() && is_number_byte(text[end])) ++end;
    const std::string_view run = text.substr(pos, end - pos);
    if (run.empty() || !is_decimal_number(run)) return false;
    const double x = decimal_to_double(run);
    if (!std::isfinite(x)) return false;
    pos = end;
    out = Jv(x);
    return true;
}

bool Jp::read_string(Jv::String& out) {
    if (at_end() || text[pos] != '"') return false;
    ++pos;
    for (;;) {
        if (at_end()) return false;
        const char c = text[pos];
        const auto b = static_cast<unsigned char>(c);
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            ++pos;
            if (at_end()) return false;
            const char e = text[pos++];
            if (e != 'u') {
                const char ch = simple_escape(e);
                if (ch == 0) return false;
                out += ch;
                continue;
            }
            const auto unit = hex4();
            if (!unit) return false;
            const std::int32_t u = *unit;
            if (is_low_surrogate(u)) return false;
            if (is_high_surrogate(u)) {
                if (pos + 2 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return false;
                pos += 2;
                const auto lo = hex4();
                if (!lo || !is_low_surrogate(*lo)) return false;
                append_utf8(out, combine_surrogates(u, *lo));
            } else {
                append_utf8(out, static_cast<char32_t>(u));
            }
            continue;
        }
        if (b >= 0x80) {
            // The lead byte gives the length; the whole character must be valid.
            const std::size_t n = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
            if (pos + n > text.size() || utf8_char_len(text, pos) != n) return false;
            out.append(text.data() + pos, n);
            pos += n;
            continue;
        }
        out += c;  // raw control characters included
        ++pos;
    }
}

bool Jp::read_array(Jv& out, std::size_t depth) {
    ++pos;  // '['
    Jv::Array items;
    skip_ws();
    if (!at_end() && text[pos] == ']') {
        ++pos;
        out = Jv(std::move(items));
        return true;
    }
    for (;;) {
        items.emplace_back();
        if (!read_value(items.back(), depth + 1)) return false;
        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        if (text[pos] != ']') return false;
        ++pos;
        out = Jv(std::move(items));
        return true;
    }
}

bool Jp::read_object(Jv& out, std::size_t depth) {
    ++pos;  // '{'
    Jv::Object members;
    skip_ws();
    if (!at_end() && text[pos] == '}') {
        ++pos;
        out = Jv(std::move(members));
        return true;
    }
    for (;;) {
        skip_ws();
        Jv::String key;
        if (!read_string(key)) return false;
        skip_ws();
        if (at_end() || text[pos] != ':') return false;
        ++pos;
        Jv val;
        if (!read_value(val, depth + 1)) return false;
        members.push_back(Jv::Member{std::move(key), std::move(val)});  // repeats are kept
        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        if (text[pos] != '}') return false;
        ++pos;
        out = Jv(std::move(members));
        return true;
    }
}

std::optional<Jv> parse_jv(std::string_view text) {
    Jp r(text);
    auto v = r.value(0);
    if (!v) return std::nullopt;
    r.skip_ws();
    if (!r.at_end()) return std::nullopt;
    return v;
}

}  // namespace tessaphon::popovers
