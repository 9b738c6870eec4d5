// WAV output for tessaphon-render (32-bit float or 16-bit PCM, interleaved stereo). The samples go
// to a temporary file beside the target, which replaces the target only once it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace tessaphon::cli {

class WavFile {
public:
    // Creates the temporary file beside `path`; error text when that directory cannot be written
    // or `path` names something other than a regular file.
    static std::variant<WavFile, std::string> create(const std::string& path, int rate, bool pcm16);
    WavFile(WavFile&& o) noexcept;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    WavFile& operator=(WavFile&&) = delete;
    // Without commit(), the temporary file is removed and the target is left as it was.
    ~WavFile();

    std::optional<std::string> write(std::span<const float> interleaved);
    // Finishes the header, flushes the data to disk and moves the file to its name.
    std::optional<std::string> commit();

private:
    WavFile(void* handle, int fd, std::string path, std::string temp_path, bool pcm16) noexcept;
    void discard() noexcept;
    void* handle_;
    int fd_;
    std::string path_, temp_path_;
    bool pcm16_;
};

}  // namespace tessaphon::cli
