// Reads a growing raw recording (interleaved 32-bit float, as parec writes it) piece by piece and
// checks every sample: finite and not beyond full scale. Keeps the first fault and the peak.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tessaphon::testing {

class OutputWatch {
public:
    OutputWatch(std::string path, int channels, double rate) : path_(std::move(path)), channels_(channels), rate_(rate) {}

    // Checks what was added to the file since the last call.
    void poll() {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(offset_));
        std::vector<char> bytes(1 << 20);
        while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || in.gcount() > 0) {
            const std::size_t whole = static_cast<std::size_t>(in.gcount()) / 4 * 4;
            for (std::size_t at = 0; at < whole; at += 4) {
                float x;
                std::memcpy(&x, bytes.data() + at, 4);
                check(x);
            }
            offset_ += whole;
            if (whole < static_cast<std::size_t>(in.gcount())) break;  // a sample still being written
        }
    }

    bool ok() const { return fault_.empty(); }
    const std::string& fault() const { return fault_; }
    double seconds() const { return static_cast<double>(samples_) / channels_ / rate_; }
    float peak() const { return peak_; }
    // Root mean square of the samples checked since the last call.
    double take_rms() {
        const double r = window_n_ > 0 ? std::sqrt(window_sq_ / static_cast<double>(window_n_)) : 0.0;
        window_sq_ = 0.0;
        window_n_ = 0;
        return r;
    }

private:
    void check(float x) {
        if (fault_.empty()) {
            if (!std::isfinite(x))
                fault_ = "a non-finite sample reached the speakers at " + at_time();
            else if (std::fabs(x) > 1.0f)
                fault_ = "a sample of " + std::to_string(x) + " (beyond full scale) reached the speakers at " + at_time();
        }
        if (std::isfinite(x)) {
            peak_ = std::max(peak_, std::fabs(x));
            window_sq_ += static_cast<double>(x) * x;
            ++window_n_;
        }
        ++samples_;
    }
    std::string at_time() const { return std::to_string(static_cast<double>(samples_) / channels_ / rate_) + " s of output"; }

    std::string path_;
    int channels_;
    double rate_;
    std::uint64_t offset_ = 0, samples_ = 0, window_n_ = 0;
    double window_sq_ = 0.0;
    float peak_ = 0.0f;
    std::string fault_;
};

}  // namespace tessaphon::testing
