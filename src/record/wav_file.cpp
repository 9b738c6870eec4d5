// 16-bit stereo PCM WAV file via libsndfile, fed with already converted integers.
#include "record/wav_file.h"

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tessaphon::record {

// Writes stereo 16-bit audio through a libsndfile handle that one object owns at a time.
// create_new must succeed before frames are accepted; floats are then converted in chunks through
// buf_, and sound and silence both go through write_pcm, which keeps the frame count and the first
// error. Moving clears the source's handle, so its destructor closes nothing. The count and error
// stay readable after close, until the next create_new or move assignment.
WavFile::WavFile(WavFile&& other) noexcept
    : file_(other.file_), frames_written_(other.frames_written_), write_error_(other.write_error_) {
    other.file_ = nullptr;
}

WavFile& WavFile::operator=(WavFile&& other) noexcept {
    if (this != &other) {
        // The file already held must be finished first, or its handle would be lost by the
        // assignment below.
        close();
        file_ = other.file_;
        frames_written_ = other.frames_written_;
        write_error_ = other.write_error_;
        other.file_ = nullptr;
    }
    return *this;
}

WavFile::~WavFile() { close(); }

std::string WavFile::create_new(const std::string& path, std::uint32_t rate, bool* exists) {
    close();
    frames_written_ = 0;
    write_error_ = 0;
    if (exists) *exists = false;
    // O_EXCL makes "the name is free" and "the file is ours" one step: no take overwrites another.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST && exists) *exists = true;
        return std::strerror(errno);
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_TRUE hands the descriptor over, so sf_close closes it too.
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (f == nullptr) {
        std::string why = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(path.c_str());
        return why;
    }
    file_ = f;
    return {};
}

bool WavFile::write_pcm(const std::int16_t* samples, std::size_t frames) {
    const sf_count_t n = static_cast<sf_count_t>(frames);
    // Cleared so that an old errno is not taken for this write's failure; a short write that sets
    // none is recorded as EIO.
    errno = 0;
    const sf_count_t done = sf_writef_short(static_cast<SNDFILE*>(file_), samples, n);
    if (done > 0) frames_written_ += static_cast<std::uint64_t>(done);
    if (done == n) return true;
    if (write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
    return false;
}

bool WavFile::write_frames(const float* interleaved, std::size_t frames) {
    if (file_ == nullptr) return false;
    // buf_ holds 2048 samples, so 1024 frames; 2500 frames go out as 1024, 1024 and 452.
    constexpr std::size_t kChunk = sizeof buf_ / sizeof buf_[0] / 2;
    bool ok = true;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        for (std::size_t i = 0; i < 2 * n; ++i) buf_[i] = pcm16_from_float(interleaved[i]);
        // The call stands left of && so later chunks are still attempted after a failure, while ok
        // stays false.
        ok = write_pcm(buf_, n) && ok;
        interleaved += 2 * n;
        frames -= n;
    }
    return ok;
}

bool WavFile::write_silence(std::size_t frames) {
    if (file_ == nullptr) return false;
    constexpr std::size_t kChunk = sizeof buf_ / sizeof buf_[0] / 2;
    std::fill(std::begin(buf_), std::end(buf_), std::int16_t{0});
    bool ok = true;
    while (frames > 0) {
        const std::size_t n = std::min(frames, kChunk);
        ok = write_pcm(buf_, n) && ok;
        frames -= n;
    }
    return ok;
}

bool WavFile::close() {
    if (file_ == nullptr) return true;
    SNDFILE* f = static_cast<SNDFILE*>(file_);
    file_ = nullptr;
    sf_write_sync(f);
    return sf_close(f) == 0;
}

}  // namespace tessaphon::record
