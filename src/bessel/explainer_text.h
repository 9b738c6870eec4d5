// The explainer's words: rate and frequency texts, the one-line formula and the sentence about the patch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon {

// "5.0 times every second" below 20, else "12,346 times every second".
std::string per_sec(double rate);
// Row-label frequency: "1.50 kHz", "440 Hz", "261.63 Hz".
std::string freq_text(double hz);

// One line: the signal as a formula with the numbers that sound now.
std::string formula_text(const P& patch, double f0);

// Which theme accent a highlighted word takes (index into the palette's accents).
inline constexpr std::uint8_t kAccentCarrier = 0;
inline constexpr std::uint8_t kAccentFm = 1;
inline constexpr std::uint8_t kAccentAm = 2;
inline constexpr std::uint8_t kAccentOutput = 3;

struct Seg {
    std::string text;
    bool highlight = false;
    std::uint8_t accent = 0;  // used only when highlighted
};

// The sentence under the explainer rows, as plain and highlighted pieces.
std::vector<Seg> ex_text_segments(const P& patch, double f0);

}  // namespace tessaphon
