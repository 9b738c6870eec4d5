// The frequency of every MIDI key under the current tuning: a fixed table the audio thread reads
// and edits without allocating (12-tone equal temperament until a scale or MTS message says else).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessaphon {

inline constexpr std::size_t kMidiKeys = 128;

struct TuningTable {
    // Hz per key; 0 marks a key the keyboard mapping leaves unmapped (it does not sound).
    std::array<double, kMidiKeys> key_hz{};

    // A4 = 69 = 440 Hz, twelve equal steps per octave.
    static TuningTable equal_tempered() noexcept;

    bool mapped(int key) const noexcept { return key >= 0 && key < 128 && key_hz[static_cast<std::size_t>(key)] > 0.0; }
    bool is_equal_tempered() const noexcept;

    // Frequency of a (possibly fractional) note number: exact on keys, in between the neighbouring
    // keys' pitches are interpolated in cents; beyond the table the edge key's step continues in
    // 12-TET. An unmapped key gives 0. audio thread
    double hz(double note) const noexcept;

    // Retunes one key (MTS single-note change); frequencies outside 1..20000 Hz are refused.
    bool set_key(int key, double hz) noexcept;
};

static_assert(sizeof(TuningTable) == 128 * sizeof(double));

// The 12-TET frequency of a note number (A4 = 69 = 440 Hz).
inline double equal_tempered_hz(double note) noexcept { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// A key's frequency for the pictures and texts that name it: from the tuning when there is one
// and the key is mapped, else 12-TET.
inline double shown_key_hz(const TuningTable* tuning, int key) noexcept {
    return tuning != nullptr && tuning->mapped(key) ? tuning->hz(key) : equal_tempered_hz(key);
}

}  // namespace tessaphon

