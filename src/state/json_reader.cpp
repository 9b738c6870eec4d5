// Strict JSON reader: exact number grammar, no raw control characters, lone surrogate
// escapes become U+FFFD, a repeated object key replaces the earlier value in place.
#include "state/json_reader.h"

#include <functional>

#include "state/js_number.h"
#include "state/json_text.h"

namespace tessaphon::state {
namespace {

using namespace json_text;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Objects longer than this get a hash index for the duplicate-key check.
constexpr std::size_t kLinearKeyScan = 16;

}  // namespace

// The caller must have checked that pos is inside the text, as read_value does. The work is done
// on a copy of pos that is stored only on success, so "1." or "2e+" fails with pos still at the
// first byte.
bool StrictJson::read_number(Jp& scan, Json& out) noexcept {
    const std::string_view text = scan.text;
    const std::size_t start = scan.pos;
    std::size_t i = start;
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
    scan.pos = i;
    out = Json(decimal_to_double(text.substr(start, i - start)));  // overflow stays infinite
    return true;
}

bool StrictJson::append_unit(Jp& scan, std::uint16_t unit, Json::String& out) {
    const std::string_view text = scan.text;
    const std::size_t pos = scan.pos;
    const std::int32_t u = unit;
    if (is_low_surrogate(u)) {
        append_utf8(out, U'\uFFFD');
    } else if (is_high_surrogate(u)) {
        const std::int32_t lo =
            pos + 6 <= text.size() && text[pos] == '\\' && text[pos + 1] == 'u' ? read_hex4(text, pos + 2) : -1;
        if (is_low_surrogate(lo)) {
            scan.pos += 6;
            append_utf8(out, combine_surrogates(u, lo));
        } else {
            append_utf8(out, U'\uFFFD');
        }
    } else {
        append_utf8(out, static_cast<char32_t>(u));
    }
    return true;
}

bool StrictJson::append_raw(Jp& scan, Json::String& out) {
    const std::string_view text = scan.text;
    if (static_cast<unsigned char>(text[scan.pos]) < 0x20) return false;
    std::size_t end = scan.pos;
    while (end < text.size() && text[end] != '"' && text[end] != '\\' &&
           static_cast<unsigned char>(text[end]) >= 0x20)
        ++end;
    const std::string_view run = text.substr(scan.pos, end - scan.pos);
    // The run stops only before an ASCII byte or at the end of the text, so a valid multi-byte
    // character is never cut in two by this check.
    if (!valid_utf8(run)) return false;
    out.append(run.data(), run.size());
    scan.pos = end;
    return true;
}

void StrictJson::Keys::add(Json::Object& members, Json::String key, Json value) {
    const std::hash<std::string_view> hasher;
    const std::size_t h = hasher(std::string_view(key));
    Json* existing = nullptr;
    if (members.size() <= kLinearKeyScan) {
        for (auto& m : members)
            if (m.key == key) existing = &m.value;
    } else {
        // First reached with 17 members stored: they are all indexed in one go, and later members
        // are added one by one below.
        if (index_.empty())
            for (std::size_t i = 0; i < members.size(); ++i)
                index_.emplace(hasher(std::string_view(members[i].key)), i);
        const auto [lo, hi] = index_.equal_range(h);
        for (auto it = lo; it != hi; ++it)
            if (members[it->second].key == key) existing = &members[it->second].value;
    }
    if (existing) {
        *existing = std::move(value);  // keeps its position
    } else {
        // Must come before push_back, while size() is still the position the new member will get.
        if (!index_.empty()) index_.emplace(h, members.size());
        members.push_back(Json::Member{std::move(key), std::move(value)});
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
