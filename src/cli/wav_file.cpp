// libsndfile-backed WAV writer; integer samples are converted here, not by the library.
#include "cli/wav_file.h"

#include <sndfile.h>

#include <vector>

#include "dsp/pcm16.h"

namespace tessaphon::cli {

std::variant<WavFile, std::string> WavFile::create(const std::string& path, int rate, bool pcm16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return "cannot write \"" + path + "\": " + sf_strerror(nullptr);
    return WavFile(f, pcm16);
}

WavFile::~WavFile() {
    if (handle_ != nullptr) sf_close(static_cast<SNDFILE*>(handle_));
}

std::optional<std::string> WavFile::write(std::span<const float> samples) {
    auto* f = static_cast<SNDFILE*>(handle_);
    sf_count_t written = 0;
    if (pcm16_) {
        std::vector<short> ints(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) ints[i] = pcm16_from_float(samples[i]);
        written = sf_write_short(f, ints.data(), static_cast<sf_count_t>(ints.size()));
    } else {
        written = sf_write_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    }
    if (written != static_cast<sf_count_t>(samples.size())) return std::string("write failed: ") + sf_strerror(f);
    return std::nullopt;
}

std::optional<std::string> WavFile::close() {
    auto* f = static_cast<SNDFILE*>(handle_);
    handle_ = nullptr;
    if (f != nullptr && sf_close(f) != 0) return std::string("closing the file failed");
    return std::nullopt;
}

}  // namespace tessaphon::cli
