// Strict JSON reader: exact number grammar, no raw control characters, lone surrogate
// escapes become U+FFFD, a repeated object key replaces the earlier value in place.
#include "state/json_reader.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "state/js_number.h"
#include "state/json_text.h"

namespace tessaphon::state {
namespace {

using namespace json_text;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Objects longer than this get a hash index for the duplicate-key check, so hostile input
// with many keys stays linear.
constexpr std::size_t kLinearKeyScan = 16;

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

std::optional<Json> Jp::value(std::size_t depth) {
    try {
        Json out;
        if (!read_value(out, depth)) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // an exhausted arena is malformed input to the caller
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

std::optional<Json::String> Jp::string() {
    try {
        Json::String s(mem_);
        if (!read_string(s)) return std::nullopt;
        return s;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

bool Jp::read_value(Json& out, std::size_t depth) {
    if (depth > kJsonMaxDepth || at_end()) return false;
    switch (text[pos]) {
        case '"': {
            Json::String s(mem_);
            if (!read_string(s)) return false;
            out = Json(std::move(s));
            return true;
        }
        case '[': return read_array(out, depth);
        case '{': return read_object(out, depth);
        case 't':
            if (!read_keyword("true")) return false;
            out = Json(true);
            return true;
        case 'f':
            if (!read_keyword("false")) return false;
            out = Json(false);
            return true;
        case 'n':
            if (!read_keyword("null")) return false;
            out = Json();
            return true;
        default:
            if (text[pos] == '-' || is_digit(text[pos])) return read_number(out);
            return false;
    }
}

bool Jp::read_keyword(std::string_view word) noexcept {
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}

bool Jp::read_number(Json& out) noexcept {
    const std::size_t start = pos;
    std::size_t i = pos;
    if (text[i] == '-') ++i;
    if (i >= text.size() || !is_digit(text[i])) return false;
    if (text[i] == '0') {
        ++i;  // a leading zero ends the integer part; "01" leaves "1" for the caller
    } else {
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i >= text.size() || !is_digit(text[i])) return false;
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i >= text.size() || !is_digit(text[i])) return false;
        while (i < text.size() && is_digit(text[i])) ++i;
    }
    pos = i;
    out = Json(decimal_to_double(text.substr(start, i - start)));  // overflow stays infinite
    return true;
}

bool Jp::read_string(Json::String& out) {
    if (at_end() || text[pos] != '"') return false;
    ++pos;
    for (;;) {
        if (at_end()) return false;
        const char c = text[pos];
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
            if (is_low_surrogate(u)) {
                append_utf8(out, U'\uFFFD');
            } else if (is_high_surrogate(u)) {
                const std::int32_t lo =
                    pos + 6 <= text.size() && text[pos] == '\\' && text[pos + 1] == 'u' ? read_hex4(text, pos + 2) : -1;
                if (is_low_surrogate(lo)) {
                    pos += 6;
                    append_utf8(out, combine_surrogates(u, lo));
                } else {
                    append_utf8(out, U'\uFFFD');
                }
            } else {
                append_utf8(out, static_cast<char32_t>(u));
            }
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) return false;
        std::size_t end = pos;
        while (end < text.size() && text[end] != '"' && text[end] != '\\' &&
               static_cast<unsigned char>(text[end]) >= 0x20)
            ++end;
        const std::string_view run = text.substr(pos, end - pos);
        if (!valid_utf8(run)) return false;
        out.append(run.data(), run.size());
        pos = end;
    }
}

bool Jp::read_array(Json& out, std::size_t depth) {
    ++pos;  // '['
    Json::Array items(mem_);
    skip_ws();
    if (!at_end() && text[pos] == ']') {
        ++pos;
        out = Json(std::move(items));
        return true;
    }
    for (;;) {
        items.emplace_back();
        if (!read_value(items.back(), depth + 1)) return false;
        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            skip_ws();
            continue;
        }
        if (text[pos] != ']') return false;
        ++pos;
        out = Json(std::move(items));
        return true;
    }
}

bool Jp::read_object(Json& out, std::size_t depth) {
    ++pos;  // '{'
    Json::Object members(mem_);
    std::pmr::unordered_multimap<std::size_t, std::size_t> index(mem_);  // key hash -> member
    const std::hash<std::string_view> hasher;
    skip_ws();
    if (!at_end() && text[pos] == '}') {
        ++pos;
        out = Json(std::move(members));
        return true;
    }
    for (;;) {
        skip_ws();
        Json::String key(mem_);
        if (!read_string(key)) return false;
        skip_ws();
        if (at_end() || text[pos] != ':') return false;
        ++pos;
        skip_ws();
        Json val;
        if (!read_value(val, depth + 1)) return false;

        const std::size_t h = hasher(std::string_view(key));
        Json* existing = nullptr;
        if (members.size() <= kLinearKeyScan) {
            for (auto& m : members)
                if (m.key == key) existing = &m.value;
        } else {
            if (index.empty())
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.emplace(hasher(std::string_view(members[i].key)), i);
            const auto [lo, hi] = index.equal_range(h);
            for (auto it = lo; it != hi; ++it)
                if (members[it->second].key == key) existing = &members[it->second].value;
        }
        if (existing) {
            *existing = std::move(val);  // keeps its position
        } else {
            if (!index.empty()) index.emplace(h, members.size());
            members.push_back(Json::Member{std::move(key), std::move(val)});
        }

        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        if (text[pos] != '}') return false;
        ++pos;
        out = Json(std::move(members));
        return true;
    }
}

std::optional<Json> parse_json(std::string_view text, std::pmr::memory_resource* mem) {
    Jp r(text, mem);
    r.skip_ws();
    auto v = r.value(0);
    if (!v) return std::nullopt;
    r.skip_ws();
    if (!r.at_end()) return std::nullopt;
    return v;
}

}  // namespace tessaphon::state
