// Unpadded URL-safe Base64 coder.
#include "state/base64.h"

#include <array>
#include <cstdint>

namespace tessaphon {
namespace {

// Turns bytes into URL-safe text and back. Both directions rest on this one alphabet: the encoder
// indexes it by 6-bit value, and the decoder reads a reverse table built from it at compile time,
// so the two cannot drift apart. Bad input gives nullopt, never a partial result.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// 6-bit value of each byte, or -1 when the byte is not in the alphabet.
constexpr std::array<std::int8_t, 256> make_reverse() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr std::array<std::int8_t, 256> kReverse = make_reverse();

}  // namespace

std::string base64url_encode(std::string_view bytes) {
    std::string out;
    // Exact length, rounded up: 1 byte gives 6 / 3 = 2 characters, 2 bytes give 10 / 3 = 3 and 3
    // bytes give 14 / 3 = 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    // Without the unsigned char step, a byte from 0x80 up could be sign-extended and spill into
    // its neighbours' bits.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = byte(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
    // A group of 4 characters carries 3 bytes; 2 carry 1 byte, 3 carry 2.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const std::int8_t v = kReverse[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
            // Keeps only the bits not yet written. "QQ" is 16, 16: twelve bits give 0x41 and leave
            // four zeros, while "QR" leaves 1 and is refused below.
            acc &= (1u << bits) - 1;
        }
    }
    // Left-over bits (2 or 4) must be zero, otherwise two texts would decode alike.
    if (acc != 0) return std::nullopt;
    return out;
}

}  // namespace tessaphon
