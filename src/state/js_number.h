// Number <-> text conversions with script-like rules, shared by the patch formats.
#pragma once

#include <string>
#include <string_view>

namespace tessaphon {

// Shortest digits that read back as exactly x, always positional (1e21 -> 21 zeros,
// 1e-7 -> 0.0000001); "null" for NaN and infinities, "0" for either zero.
std::string js_num_string(double x);
void js_num_string_into(std::string& out, double x);

// Number form of the user library file: 0 for NaN and infinities, a plain integer for
// whole values below 1e15 in magnitude, otherwise as js_num_string.
std::string js_library_num_string(double x);

// A number given as text where a number is expected: trimmed (Unicode white space), empty
// -> 0, 0x/0o/0b prefixes up to 128 bits, "Infinity" words written exactly, decimal
// otherwise; anything unreadable is NaN.
double js_number_from_str(std::string_view text) noexcept;

// True when text is a decimal number: optional sign, digits with an optional point (at
// least one digit), optional exponent with at least one digit.
bool is_decimal_number(std::string_view text) noexcept;

// Correctly rounded value of text that passed is_decimal_number; overflow gives a signed
// infinity and underflow a signed zero. Does not allocate.
double decimal_to_double(std::string_view text) noexcept;

}  // namespace tessaphon
