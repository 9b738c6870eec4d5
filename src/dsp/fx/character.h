// Character drive: a 1024-point transfer curve (tube, fold or crush) applied per sample.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tessaphon {

class Character {
public:
    static constexpr std::size_t kTableSize = 1024;

    // kind: "tube", "fold" or "crush" (anything else behaves as "tube"); drive 0..100.
    // Not for the audio thread's hot loop, but it neither allocates nor locks.
    void set(std::string_view kind, double drive) noexcept;

    // audio thread: one sample in, one out. The table spans inputs -1..1 after the drive gain;
    // anything beyond clips to the end values.
    double tick(double x) const noexcept {
        if (bypass_) return x;
        const double p = (x * drive_gain_ + 1.0) * 511.5;
        double y;
        if (p <= 0.0) {
            y = table_[0];
        } else if (p >= static_cast<double>(kTableSize - 1)) {
            y = table_[kTableSize - 1];
        } else {
            const auto i = static_cast<std::size_t>(p);
            const double f = p - static_cast<double>(i);
            y = (1.0 - f) * table_[i] + f * table_[i + 1];
        }
        return y * output_gain_;
    }

    bool bypass() const noexcept { return bypass_; }
    double drive_gain() const noexcept { return drive_gain_; }
    double output_gain() const noexcept { return output_gain_; }
    const std::array<double, kTableSize>& table() const noexcept { return table_; }

private:
    std::array<double, kTableSize> table_{};
    double drive_gain_ = 1.0;
    double output_gain_ = 1.0;
    bool bypass_ = true;
};

}  // namespace tessaphon
