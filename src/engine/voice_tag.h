// Voice tags: 64-bit names for voices (kind in byte 0, note in byte 1, serial in bits 32..63).
#pragma once

#include <cstdint>

namespace tessaphon {

enum class TagKind : std::uint8_t { Key = 0, Mono = 1, Arp = 2, Seq = 3, Demo = 4 };

// Stored in the "last sequencer tag" byte to mean no tag.
inline constexpr std::uint8_t kTagKindNone = 5;

constexpr std::uint64_t make_tag(TagKind kind, std::uint8_t note, std::uint32_t serial = 0) noexcept {
    return static_cast<std::uint64_t>(kind) | (static_cast<std::uint64_t>(note) << 8) |
           (static_cast<std::uint64_t>(serial) << 32);
}

constexpr std::uint8_t tag_kind(std::uint64_t tag) noexcept { return static_cast<std::uint8_t>(tag & 0xff); }
constexpr std::uint8_t tag_note(std::uint64_t tag) noexcept { return static_cast<std::uint8_t>((tag >> 8) & 0xff); }
constexpr std::uint32_t tag_serial(std::uint64_t tag) noexcept { return static_cast<std::uint32_t>(tag >> 32); }

// Key and Demo match by note, Arp and Seq by serial, Mono by kind alone.
constexpr bool tags_match(std::uint64_t a, std::uint64_t b) noexcept {
    if (tag_kind(a) != tag_kind(b)) return false;
    switch (tag_kind(a)) {
        case static_cast<std::uint8_t>(TagKind::Key):
        case static_cast<std::uint8_t>(TagKind::Demo):
            return tag_note(a) == tag_note(b);
        case static_cast<std::uint8_t>(TagKind::Mono):
            return true;
        case static_cast<std::uint8_t>(TagKind::Arp):
        case static_cast<std::uint8_t>(TagKind::Seq):
            return tag_serial(a) == tag_serial(b);
        default:
            return a == b;
    }
}

}  // namespace tessaphon
