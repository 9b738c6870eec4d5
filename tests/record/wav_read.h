// Minimal reader of 16-bit PCM WAV files for checking what the recorder wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tessaphon::testing {

struct WavData {
    std::uint16_t format = 0;  // 1 = PCM
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;  // interleaved
    // The check avoids dividing by zero when no format chunk has filled in the channels.
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

inline std::optional<WavData> read_wav16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // memcpy allows any offset, aligned or not. The bytes are taken in the host's order, so this
    // needs a little-endian machine, and callers must check the range first.
    auto u32 = [&](std::size_t o) { std::uint32_t v; std::memcpy(&v, &b[o], 4); return v; };
    auto u16 = [&](std::size_t o) { std::uint16_t v; std::memcpy(&v, &b[o], 2); return v; };
    if (b.size() < 12 || std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0) return std::nullopt;
    if (u32(4) + 8 != b.size()) return std::nullopt;  // header finished with the real size
    WavData w;
    bool have_data = false;
    // Walks the chunks after the 12-byte RIFF header. Each has a 4-byte name, a 4-byte length and
    // its content, and unknown ones are skipped.
    for (std::size_t o = 12; o + 8 <= b.size();) {
        const std::uint32_t len = u32(o + 4);
        if (o + 8 + len > b.size()) return std::nullopt;
        if (std::memcmp(&b[o], "fmt ", 4) == 0 && len >= 16) {
            w.format = u16(o + 8);
            w.channels = u16(o + 10);
            w.rate = u32(o + 12);
            w.bits = u16(o + 22);
        } else if (std::memcmp(&b[o], "data", 4) == 0) {
            w.samples.resize(len / 2);
            std::memcpy(w.samples.data(), &b[o + 8], len / 2 * 2);
            // Kept apart from the samples, so that an empty data chunk still counts as a valid
            // file.
            have_data = true;
        }
        // Chunks are padded to an even length, so one of 5 bytes takes up 8 + 5 + 1 = 14.
        o += 8 + len + (len & 1);
    }
    if (!have_data) return std::nullopt;
    return w;
}

}  // namespace tessaphon::testing
