// The sixteen steps of the 303-style sequencer and their text form in `seqPat`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "state/catalogue.h"
#include "state/json_value.h"

namespace tessaphon {

struct SeqStep {
    bool gate = false;          // false: a rest
    bool accent = false;
    bool slide = false;         // glide into the next step without retriggering
    std::int8_t note = 0;       // semitones from the root, -24..24
    std::uint8_t ratchet = 1;   // hits inside the step, 1 or 2

    bool operator==(const SeqStep&) const = default;
};

inline constexpr std::size_t kSeqSteps = 16;
using SeqPattern = std::array<SeqStep, kSeqSteps>;

inline constexpr SeqPattern kRestPattern{};

// Sixteen steps from the items of a JSON array: missing, non-object and empty-object
// items are rests. "n" is read as a script number, rounded halves up and clamped to
// -24..24 (NaN: 0); "g", "a", "s" by script truthiness; "r" is 2 only for 2 or "2".
SeqPattern seq_norm_json(std::span<const Json> items);

// `[{"n":N,"g":G,"a":A,"s":S,"r":R},...]`, no white space.
std::string seq_serialize(const SeqPattern& steps);
// Same text into `out`, reusing its capacity.
void seq_serialize_into(std::string& out, const SeqPattern& steps);

// The pattern stored under seqPat; anything unreadable gives sixteen rests.
SeqPattern seq_pattern(const P& patch);

// Reads exactly the text seq_serialize writes (notes -24..24, flags 0/1, ratchet 1/2)
// without allocating, so the audio thread can read a stored pattern. Anything else:
// false, and `out` is left alone; seq_pattern then takes the general reader.
bool seq_parse_canonical(std::string_view text, SeqPattern& out) noexcept;

}  // namespace tessaphon
