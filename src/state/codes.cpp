// Patch code writer and reader.
#include "state/codes.h"

#include <cstdint>

#include "state/base64.h"
#include "state/js_number.h"
#include "state/json_reader.h"
#include "state/json_writer.h"

namespace tessaphon {
namespace {

// Decodes one code point at `i`; false on a malformed, overlong, surrogate or
// out-of-range sequence.
bool next_code_point(std::string_view s, std::size_t& i, std::uint32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
    return true;
}

bool valid_utf8(std::string_view s) {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < s.size();)
        if (!next_code_point(s, i, cp)) return false;
    return true;
}

// Unicode White_Space property.
bool unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
    // Leading: decode forward while the code point is white space.
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t next = start;
        std::uint32_t cp = 0;
        if (!next_code_point(s, next, cp) || !unicode_space(cp)) break;
        start = next;
    }
    s.remove_prefix(start);
    // Trailing: step back to the start byte of the last code point.
    while (!s.empty()) {
        std::size_t begin = s.size() - 1;
        while (begin > 0 && s.size() - begin < 4 && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80)
            --begin;
        std::size_t next = begin;
        std::uint32_t cp = 0;
        if (!next_code_point(s, next, cp) || next != s.size() || !unicode_space(cp)) break;
        s.remove_suffix(s.size() - begin);
    }
    return s;
}

// A number equals its default only as doubles (NaN never does); a string only byte
// for byte; a value of the other kind always differs.
bool differs_from_default(const P::Entry& e) {
    const CatalogueRow& row = catalogue_row(e.key);
    if (row.kind == Kind::number) return e.is_string || !(e.num == row.num_default);
    return !e.is_string || e.str != row.str_default;
}

}  // namespace

std::string patch_code_json(const P& patch, std::string_view name) {
    std::string out = "{";
    bool any = false;
    for (const P::Entry& e : patch) {
        if (!differs_from_default(e)) continue;
        if (any) out += ',';
        any = true;
        json_escape_into(out, key_name(e.key));
        out += ':';
        if (e.is_string)
            json_escape_into(out, e.str);
        else
            out += js_num_string(e.num);
    }
    if (any) out += ',';
    json_escape_into(out, "name");
    out += ':';
    json_escape_into(out, utf8_prefix(name.empty() ? std::string_view("Custom patch") : name, kCodeNameChars));
    out += '}';
    return out;
}

std::string patch_to_code(const P& patch, std::string_view name) {
    return base64url_encode(patch_code_json(patch, name));
}

std::optional<DecodedCode> code_to_patch(std::string_view text) {
    text = trim_unicode_space(text);
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.starts_with("p=")) text.remove_prefix(2);

    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
        cleaned += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    while (!cleaned.empty() && cleaned.back() == '=') cleaned.pop_back();

    const std::optional<std::string> bytes = base64url_decode(cleaned);
    if (!bytes || !valid_utf8(*bytes)) return std::nullopt;

    const std::optional<Json> value = state::parse_json(*bytes);
    const Json::Object* members = value ? value->as_object() : nullptr;
    if (!members) return std::nullopt;

    // The reader has merged duplicate keys: the last value sits at the first position.
    DecodedCode out;
    for (const Json::Member& m : *members) {
        if (m.key == "name") {
            if (const Json::String* s = m.value.as_string()) out.name = std::string(utf8_prefix(*s, kCodeNameChars));
        } else if (const double* x = m.value.as_number()) {
            out.entries.emplace_back(std::string(m.key), PVal(*x));
        } else if (const Json::String* s = m.value.as_string()) {
            out.entries.emplace_back(std::string(m.key), PVal(std::string(*s)));
        }
    }
    return out;
}

}  // namespace tessaphon
