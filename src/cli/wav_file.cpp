// libsndfile-backed WAV writer; integer samples are converted here, not by the library.
#include "cli/wav_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/cli_args.h"
#include "cli/signal_cleanup.h"
#include "dsp/pcm16.h"

namespace tessaphon::cli {

namespace {

// Writes audio to a hidden temporary file and renames it over the target at the end, so the
// target's name leads to the old file or the finished new one. create() opens the file and arms
// the signal cleanup, write() adds samples, and commit() closes, syncs and renames. A failed write
// or commit goes through discard(), which removes the temporary file. A null handle_ marks a
// finished object, on which write() and commit() return an error.
std::string errno_text(int e) { return std::strerror(e); }

// A failed write in words a person can act on; the old output file is always left as it was.
std::string io_failure(int e, const char* library_text) {
    switch (e) {
    case ENOSPC: return "the disk is full; free some space or write the file to another disk";
    case EDQUOT: return "your disk quota is used up; free some space or write the file elsewhere";
    case EFBIG: return "the file would pass the file-size limit; render fewer seconds or raise the limit";
    case EIO: return "the disk reported an input/output error; check the disk or write the file elsewhere";
    // errno is 0 when the library failed without a system error, so its own text is used then.
    default: return e != 0 ? errno_text(e) : std::string(library_text);
    }
}

// The mode a newly created file would get: 0666 less the process's umask.
mode_t default_mode() {
    // umask has no call that only reads it, so the mask is set to 0 and put back at once; a mask
    // of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

WavFile::WavFile(void* handle, int fd, std::string path, std::string temp_path, bool pcm16) noexcept
    : handle_(handle), fd_(fd), path_(std::move(path)), temp_path_(std::move(temp_path)), pcm16_(pcm16) {}

WavFile::WavFile(WavFile&& o) noexcept
    : handle_(o.handle_), fd_(o.fd_), path_(std::move(o.path_)), temp_path_(std::move(o.temp_path_)), pcm16_(o.pcm16_) {
    // The emptied source owns nothing, so its destructor neither closes the descriptor nor removes
    // the file that now belongs to the new object.
    o.handle_ = nullptr;
    o.fd_ = -1;
    o.temp_path_.clear();
}

std::variant<WavFile, std::string> WavFile::create(const std::string& path, int rate, bool pcm16) {
    const std::string shown = cli::quoted(path);
    if (path.empty()) return std::string("the output file name is empty");
    struct stat target{};
    mode_t mode = default_mode();
    if (::stat(path.c_str(), &target) == 0) {
        if (!S_ISREG(target.st_mode)) return "cannot write " + shown + ": not a regular file";
        // The rename puts a new file under the name, so the permission bits of the old one are
        // carried over here.
        mode = target.st_mode & 07777;
    }
    const std::filesystem::path p(path);
    // The temporary file has to share the target's directory because rename cannot cross file
    // systems. A bare out.wav has no parent path and gives ./.out.wav.XXXXXX.
    const std::filesystem::path dir = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
    std::string hidden = ".";
    hidden += p.filename().string();
    hidden += ".XXXXXX";
    std::string temp = (dir / hidden).string();
    // mkstemp replaces the X characters in place, so temp holds the real name from here on.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return "cannot write " + shown + ": " + errno_text(errno);
    remove_on_signal(temp);
    ::fchmod(fd, mode);  // mkstemp makes 0600; the finished file gets the usual permissions

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    // SF_FALSE leaves the descriptor open after sf_close, which lets commit() sync it before
    // closing it.
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (f == nullptr) {
        const std::string why = sf_strerror(nullptr);
        ::close(fd);
        ::unlink(temp.c_str());
        disarm_signal_cleanup();
        return "cannot write " + shown + ": " + why;
    }
    return WavFile(f, fd, path, std::move(temp), pcm16);
}

void WavFile::discard() noexcept {
    if (handle_ != nullptr) sf_close(static_cast<SNDFILE*>(handle_));
    handle_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The path is empty after a commit or a move. Disarming then could drop the cleanup of the
    // object that took the file over.
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        disarm_signal_cleanup();
    }
    temp_path_.clear();
}

WavFile::~WavFile() { discard(); }

std::optional<std::string> WavFile::write(std::span<const float> samples) {
    auto* f = static_cast<SNDFILE*>(handle_);
    if (f == nullptr) return std::string("write failed: the file is closed");
    sf_count_t written = 0;
    // Cleared so that an error left by an earlier call is not reported as the cause of this one.
    errno = 0;
    if (pcm16_) {
        std::vector<short> ints(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) ints[i] = pcm16_from_float(samples[i]);
        written = sf_write_short(f, ints.data(), static_cast<sf_count_t>(ints.size()));
    } else {
        written = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    }
    // Both write calls count single samples, not stereo frames, so the result is compared with the
    // span's full size.
    if (written != static_cast<sf_count_t>(samples.size())) {
        // The message is built before discard(), which closes the handle that sf_strerror reads.
        const std::string why = "write failed: " + io_failure(errno, sf_strerror(f));
        discard();
        return why;
    }
    return std::nullopt;
}

std::optional<std::string> WavFile::commit() {
    auto* f = static_cast<SNDFILE*>(handle_);
    if (f == nullptr) return std::string("write failed: the file is closed");
    // Cleared before sf_close so that discard() cannot close the handle a second time; fd_ gets
    // the same treatment below.
    handle_ = nullptr;
    // sf_close rewrites the header; a failure there (or in flushing) means the file is not whole.
    const int close_error = sf_close(f);
    std::string why;
    if (close_error != 0) why = std::string("finishing the file failed: ") + sf_error_number(close_error);
    else if (::fsync(fd_) != 0) why = "finishing the file failed: " + io_failure(errno, "");
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is closed even after an earlier failure, but the first reason is the one
    // reported.
    if (::close(fd) != 0 && why.empty()) why = "finishing the file failed: " + io_failure(errno, "");
    if (why.empty() && ::rename(temp_path_.c_str(), path_.c_str()) != 0) why = "cannot replace the file: " + errno_text(errno);
    if (!why.empty()) {
        discard();
        return why;
    }
    // The temporary name is gone after the rename, so the destructor must find nothing to unlink.
    temp_path_.clear();
    disarm_signal_cleanup();
    return std::nullopt;
}

}  // namespace tessaphon::cli
