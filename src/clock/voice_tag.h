// Voice tags: 64-bit names for voices. Byte 0 is the kind, byte 1 the MIDI
// note, bits 32..63 a serial number (arpeggiator / sequencer step id).
#pragma once

#include <cstdint>

namespace tessaphon {

enum class TagKind : std::uint8_t { Key = 0, Mono = 1, Arp = 2, Seq = 3, Demo = 4, None = 5 };

constexpr std::uint64_t make_tag(TagKind kind, std::uint8_t note = 0, std::uint32_t serial = 0) noexcept {
    return static_cast<std::uint64_t>(kind) | (static_cast<std::uint64_t>(note) << 8) |
           (static_cast<std::uint64_t>(serial) << 32);
}
constexpr TagKind tag_kind(std::uint64_t tag) noexcept { return static_cast<TagKind>(tag & 0xff); }
constexpr std::uint8_t tag_note(std::uint64_t tag) noexcept { return static_cast<std::uint8_t>((tag >> 8) & 0xff); }
constexpr std::uint32_t tag_serial(std::uint64_t tag) noexcept { return static_cast<std::uint32_t>(tag >> 32); }

// Key and Demo match by note, Arp and Seq by serial, Mono by kind alone.
constexpr bool tags_match(std::uint64_t a, std::uint64_t b) noexcept {
    if (tag_kind(a) != tag_kind(b)) return false;
    switch (tag_kind(a)) {
        case TagKind::Key:
        case TagKind::Demo: return tag_note(a) == tag_note(b);
        case TagKind::Arp:
        case TagKind::Seq: return tag_serial(a) == tag_serial(b);
        case TagKind::Mono: return true;
        default: return false;
    }
}

constexpr std::uint64_t kNoTag = make_tag(TagKind::None);

}  // namespace tessaphon
