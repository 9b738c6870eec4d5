// WAV output for tessaphon-render (32-bit float or 16-bit PCM, interleaved stereo).
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tessaphon::cli {

// Clamp to [-1, 1], scale by 32767, truncate toward zero (NaN gives 0).
inline std::int16_t pcm16_sample(float x) noexcept {
    if (!(x == x)) return 0;
    const float c = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    return static_cast<std::int16_t>(c * 32767.0f);
}

class WavFile {
public:
    // Opens (creates or truncates) the file; error text when it cannot be written.
    static std::variant<WavFile, std::string> create(const std::string& path, int rate, bool pcm16);
    WavFile(WavFile&& o) noexcept : handle_(o.handle_), pcm16_(o.pcm16_) { o.handle_ = nullptr; }
    WavFile(const WavFile&) = delete;
    ~WavFile();
    std::optional<std::string> write(std::span<const float> interleaved);
    std::optional<std::string> close();  // finishes the header

private:
    WavFile(void* handle, bool pcm16) noexcept : handle_(handle), pcm16_(pcm16) {}
    void* handle_;
    bool pcm16_;
};

}  // namespace tessaphon::cli
