// 16-bit stereo PCM WAV file written from float frames with our own exact sample conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dsp/pcm16.h"

namespace tessaphon::record {

// Owns one open file; the header is finished by close() (or the destructor).
class WavFile {
public:
    WavFile() = default;
    WavFile(WavFile&& other) noexcept;
    WavFile& operator=(WavFile&& other) noexcept;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;
    ~WavFile();

    // Creates `path` only when nothing exists there (never overwrites). Empty text on success,
    // else why it failed; `exists` is set when the name was taken.
    std::string create_new(const std::string& path, std::uint32_t rate, bool* exists = nullptr);

    bool is_open() const noexcept { return file_ != nullptr; }
    // Appends interleaved left/right frames; false on a write error.
    bool write_frames(const float* interleaved, std::size_t frames);
    // Appends silent frames.
    bool write_silence(std::size_t frames);
    // Finishes the header and closes; false when that failed. Closing a closed file is true.
    bool close();

private:
    bool write_pcm(const std::int16_t* samples, std::size_t frames);

    void* file_ = nullptr;  // SNDFILE*, kept opaque so callers need no library headers
    std::int16_t buf_[2 * 1024];
};

}  // namespace tessaphon::record
