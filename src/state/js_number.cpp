// Number <-> text conversions: positional shortest digits and the lenient text reader.
#include "state/js_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "state/utf8.h"

namespace tessaphon {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits after a 0x/0o/0b prefix, as an unsigned 128-bit value rounded to a double.
double radix_value(std::string_view digits, unsigned radix) noexcept {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // A bare prefix such as 0x is not a number.
    if (digits.empty()) return kNaN;
    unsigned __int128 v = 0;
    // The largest v that can still be multiplied by radix without wrapping; leading zeros keep v
    // at 0, so they do not use up the range.
    const unsigned __int128 limit = ~static_cast<unsigned __int128>(0) / radix;
    for (char c : digits) {
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return kNaN;
        // Letters are decoded for every radix, so this test is what refuses an 8 in octal or an a
        // in binary.
        if (d >= radix) return kNaN;
        if (v > limit) return kNaN;
        v *= radix;
        if (v > ~static_cast<unsigned __int128>(0) - d) return kNaN;
        v += d;
    }
    return static_cast<double>(v);  // round to nearest
}

}  // namespace

bool is_decimal_number(std::string_view t) noexcept {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." alone
    // does not.
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Anything left over, such as the x in "0x10", makes the text no decimal number.
    return i == t.size();
}

double decimal_to_double(std::string_view t) noexcept {
    bool negative = false;
    // from_chars refuses a leading plus, so the sign is taken off here and put back at the end,
    // which also turns "-0" into -0.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // from_chars reports too large and too small with the same error and leaves v unchanged, so
    // the text itself has to tell which it was.
    if (r.ec == std::errc::result_out_of_range) {
        // Decide overflow or underflow from the decimal exponent of the first non-zero digit.
        long long mag = 0;
        bool seen_point = false, found = false;
        long long before_point = 0, zeros_after_point = 0;
        std::size_t i = 0;
        for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
            if (t[i] == '.') { seen_point = true; continue; }
            if (!found && t[i] != '0') found = true;
            if (found && !seen_point) ++before_point;
            if (!found && seen_point) ++zeros_after_point;
        }
        // The power of ten of the leading digit before the exponent is applied: "123" gives 2,
        // "0.05" gives -2.
        mag = found && before_point > 0 ? before_point - 1 : -zeros_after_point - 1;
        long long exp = 0;
        bool exp_negative = false;
        if (i < t.size()) {
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
            // Growth stops once exp passes 100000000, so a very long exponent cannot overflow.
            for (; i < t.size(); ++i) exp = exp > 100000000 ? exp : exp * 10 + (t[i] - '0');
        }
        mag += exp_negative ? -exp : exp;
        // The sign of mag is enough, as values near 1 are never out of range: "123e400" has mag
        // 402 and gives infinity, "0.05e-400" has -402 and gives 0.
        v = mag > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return negative ? -v : v;
}

double js_number_from_str(std::string_view text) noexcept {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::string_view t = trim_unicode_space(text);
    if (t.empty()) return 0.0;
    // Prefixes count only without a sign: "-0x10" falls through to the decimal check and ends as
    // NaN.
    if (t.size() >= 2 && t[0] == '0') {
        const char p = t[1];
        if (p == 'x' || p == 'X') return radix_value(t.substr(2), 16);
        if (p == 'o' || p == 'O') return radix_value(t.substr(2), 8);
        if (p == 'b' || p == 'B') return radix_value(t.substr(2), 2);
    }
    if (t == "Infinity" || t == "+Infinity") return std::numeric_limits<double>::infinity();
    if (t == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (t == "." || t == "+." || t == "-.") return 0.0;
    // The check must come first, because from_chars would itself accept words such as "inf" and
    // "nan".
    if (is_decimal_number(t)) return decimal_to_double(t);
    // Everything else, the inf/nan words in any case included, is not a number.
    return kNaN;
}

// Appends to out without clearing it. The scientific form supplies the digits and the exponent,
// and the point is then placed by hand.
void js_num_string_into(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    if (x == 0.0) {
        out += '0';
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    // buf holds [-]d[.ddd]e(+|-)XX with the shortest round-trip digits.
    std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const std::size_t e = s.find('e');
    // Shortest round-trip output has at most 17 significant digits, so they fit.
    char digits[24];
    std::size_t n = 0;
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits[n++] = s[i];
    int exp = 0;
    // from_chars takes a minus but not a plus, so only the plus is skipped.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
    if (exp >= 0) {
        const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
        // Zeros fill the places beyond the known digits: 1500 has digits 15 and exp 3, giving four
        // places. For 12.5, digits 125 and exp 1 give 12, then the point and 5.
        for (std::size_t i = 0; i < int_len; ++i) out += i < n ? digits[i] : '0';
        if (n > int_len) {
            out += '.';
            out.append(digits + int_len, n - int_len);
        }
    } else {
        out += "0.";
        // For 0.00025 the digits are 25 and exp is -4, so three zeros come before them.
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out.append(digits, n);
    }
}

std::string js_num_string(double x) {
    std::string s;
    js_num_string_into(s, x);
    return s;
}

std::string js_library_num_string(double x) {
    if (!std::isfinite(x)) return "0";
    // Below 1e15 the cast to long long is exact, and it also drops the sign of -0.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
        return std::string(buf, r.ptr);
    }
    return js_num_string(x);
}

}  // namespace tessaphon
