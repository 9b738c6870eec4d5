// Display texts of parameter values (knob readouts, describe text) by format kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaphon {

// The ten display kinds; the numbers are the kind codes of the control table.
enum class FmtKind : std::uint8_t {
    frequency = 0,         // 12.00 kHz / 440 Hz / 55.0 Hz
    time = 1,              // 50.0 ms / 200 ms / 1.50 s
    percent = 2,           // 65%
    ratio = 3,             // 2.00 : 1
    cents = 4,             // +0 c
    signed_frequency = 5,  // +1.5 Hz
    tempo = 6,             // 120 BPM
    integer = 7,           // 3
    count = 8,             // x3
    level = 9,             // -3.0 dB
    resonance = 10,        // Q 0.80 / Q 12.0: a filter's resonance (its Q), not a frequency
};

struct Fmt {
    // Large enough for any double in any kind (a 309-digit integer part plus suffix).
    using Buffer = std::array<char, 352>;

    static std::string format(FmtKind kind, double x);
    // Kind codes outside 0..9 are shown as integers (kind 7).
    static std::string format(int kind, double x);
    // Allocation-free form for per-frame drawing; the view points into buf.
    static std::string_view format_into(Buffer& buf, FmtKind kind, double x) noexcept;
};

}  // namespace tessaphon
