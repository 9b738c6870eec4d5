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

    // Frames that reached the file so far (a failed write may have stored part of its frames).
    std::uint64_t frames_written() const noexcept { return frames_written_; }
    // errno of the first failed write (ENOSPC, EDQUOT, EFBIG, EIO, ...), 0 while every write worked.
    int write_error() const noexcept { return write_error_; }

private:
    bool write_pcm(const std::int16_t* samples, std::size_t frames);

    void* file_ = nullptr;  // SNDFILE*, kept opaque so callers need no library headers
    std::uint64_t frames_written_ = 0;
    int write_error_ = 0;
    std::int16_t buf_[2 * 1024];
};

}  // namespace tessaphon::record
