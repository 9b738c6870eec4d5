// WAV output for tessaphon-render (32-bit float or 16-bit PCM, interleaved stereo).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tessaphon::cli {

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
