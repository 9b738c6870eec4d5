// MIDI Tuning Standard system-exclusive messages: single-note tuning changes and the bulk dump.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tuning/tuning_table.h"

namespace tessaphon {

struct MtsChange {
    std::vector<std::pair<std::uint8_t, double>> keys;  // single-note changes: key, Hz
    std::optional<TuningTable> table;                    // a bulk dump: the whole keyboard
};

// Frequency of the three-byte MTS form (semitone, 14-bit fraction of a semitone); none for the
// "no change" value 7F 7F 7F or bytes that are not data bytes.
std::optional<double> mts_hz(std::uint8_t semitone, std::uint8_t msb, std::uint8_t lsb) noexcept;

// A complete message from F0 to F7. Understood: the real-time single-note change (7F .. 08 02), the
// single-note change with bank (7E/7F .. 08 07) and the bulk dump reply (7E .. 08 01). Any device
// number and tuning program is taken: the synthesizer has one tuning. Anything else: none.
std::optional<MtsChange> parse_mts(std::span<const unsigned char> message);

}  // namespace tessaphon
