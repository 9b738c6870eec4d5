// MTS parsing. Sender bytes are untrusted: lengths are checked before every read.
#include "tuning/mts.h"

#include <cmath>

namespace tessaphon {

std::optional<double> mts_hz(std::uint8_t semitone, std::uint8_t msb, std::uint8_t lsb) noexcept {
    if (semitone > 0x7F || msb > 0x7F || lsb > 0x7F) return std::nullopt;
    if (semitone == 0x7F && msb == 0x7F && lsb == 0x7F) return std::nullopt;
    const double fraction = static_cast<double>(msb * 128 + lsb) / 16384.0;  // of a semitone
    return equal_tempered_hz(static_cast<double>(semitone) + fraction);
}

std::optional<MtsChange> parse_mts(std::span<const unsigned char> m) {
    // F0, universal id, device, 08 (tuning), sub id, ..., F7
    if (m.size() < 6 || m.front() != 0xF0 || m.back() != 0xF7 || m[3] != 0x08) return std::nullopt;
    if (m[1] != 0x7E && m[1] != 0x7F) return std::nullopt;
    for (std::size_t i = 1; i + 1 < m.size(); ++i)
        if (m[i] > 0x7F) return std::nullopt;
    const std::uint8_t sub = m[4];
    MtsChange change;
    std::size_t count_at = 0;
    if (sub == 0x02 && m[1] == 0x7F) {
        count_at = 6;  // after the program number
    } else if (sub == 0x07) {
        count_at = 7;  // after bank and program
    } else if (sub == 0x01 && m[1] == 0x7E) {
        // program, 16-byte name, 128 x 3 bytes, checksum. The checksum is not enforced: senders
        // disagree on which bytes it covers, and a stray status byte is refused above.
        constexpr std::size_t kData = 6 + 16;
        if (m.size() < kData + 128 * 3 + 1) return std::nullopt;
        TuningTable t = TuningTable::equal_tempered();
        for (std::size_t k = 0; k < 128; ++k) {
            const std::size_t at = kData + 3 * k;
            if (auto hz = mts_hz(m[at], m[at + 1], m[at + 2])) t.key_hz[k] = *hz;
        }
        change.table = t;
        return change;
    } else {
        return std::nullopt;
    }
    if (count_at + 1 >= m.size()) return std::nullopt;
    const std::size_t count = m[count_at];
    // Entries that the message is too short for are left out; the ones before them stand.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = count_at + 1 + 4 * i;
        if (at + 4 >= m.size()) break;
        if (auto hz = mts_hz(m[at + 1], m[at + 2], m[at + 3])) change.keys.emplace_back(m[at], *hz);
    }
    return change;
}

}  // namespace tessaphon
