// Lenient JSON reader (library file, pasted lists).
#include "state/json_lenient_reader.h"

#include <cmath>

#include "state/js_number.h"
#include "state/json_text.h"

namespace tessaphon::popovers {
namespace {

using namespace json_text;

// Only gathers candidate bytes; whether their order makes a number is left to is_decimal_number.
constexpr bool is_number_byte(char c) noexcept {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

// Takes the longest run of number bytes and judges it as a whole, so "1-2" fails instead of
// reading as 1. Forms that strict JSON refuses, such as "+5", ".5" and "007", are accepted. The
// position moves only on success.
template <bool KeepInfinite>
bool LenientPolicy<KeepInfinite>::read_number(Jp& scan, Jv& out) noexcept {
    const std::string_view text = scan.text;
    std::size_t end = scan.pos;
    while (end < text.size() && is_number_byte(text[end])) ++end;
    const std::string_view run = text.substr(scan.pos, end - scan.pos);
    if (run.empty() || !is_decimal_number(run)) return false;
    const double x = decimal_to_double(run);
    // Only overflow is refused here, for example 1e999; a value too small for a double has already
    // become 0.
    if (!KeepInfinite && !std::isfinite(x)) return false;
    scan.pos = end;
    out = Jv(x);
    return true;
}

// Adds the character of one escaped UTF-16 unit, with scan.pos already past that escape. A high
// surrogate needs an escaped low one right behind it: D83D followed by DE00 becomes the single
// character U+1F600.
template <bool KeepInfinite>
bool LenientPolicy<KeepInfinite>::append_unit(Jp& scan, std::uint16_t unit, Jv::String& out) {
    const std::string_view text = scan.text;
    const std::int32_t u = unit;
    if (is_low_surrogate(u)) return false;
    if (is_high_surrogate(u)) {
        if (scan.pos + 2 > text.size() || text[scan.pos] != '\\' || text[scan.pos + 1] != 'u') return false;
        scan.pos += 2;
        const auto lo = scan.hex4();
        if (!lo || !is_low_surrogate(*lo)) return false;
        append_utf8(out, combine_surrogates(u, *lo));
    } else {
        append_utf8(out, static_cast<char32_t>(u));
    }
    return true;
}

// Copies one unescaped character and steps past it. The caller must make sure a byte is left,
// since the first one is read without a check.
template <bool KeepInfinite>
bool LenientPolicy<KeepInfinite>::append_raw(Jp& scan, Jv::String& out) {
    const std::string_view text = scan.text;
    const auto b = static_cast<unsigned char>(text[scan.pos]);
    if (b >= 0x80) {
        // The lead byte gives the length; the whole character must be valid.
        const std::size_t n = b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        if (scan.pos + n > text.size() || utf8_char_len(text, scan.pos) != n) return false;
        out.append(text.data() + scan.pos, n);
        scan.pos += n;
        return true;
    }
    out += text[scan.pos];  // raw control characters included
    ++scan.pos;
    return true;
}

// The member bodies are defined in this source file, so both variants are instantiated here for
// other files to link against.
template struct LenientPolicy<false>;
template struct LenientPolicy<true>;

namespace {

// The value skips the white space before it; what follows it must be white space only, so "1 2"
// gives nullopt.
template <class Policy>
std::optional<Jv> parse_whole(std::string_view text) {
    JsonScan<Policy> r(text);
    auto v = r.value(0);
    if (!v) return std::nullopt;
    r.skip_ws();
    if (!r.at_end()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<Jv> parse_jv(std::string_view text) { return parse_whole<LenientJson>(text); }

std::optional<Jv> parse_jv_keeping_infinities(std::string_view text) { return parse_whole<LenientPolicy<true>>(text); }

}  // namespace tessaphon::popovers
