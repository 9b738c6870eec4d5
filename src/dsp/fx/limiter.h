// Stereo-linked look-ahead peak limiter with a soft knee, the last stage of the master chain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/fx/stereo.h"

namespace tessaphon {

class Limiter {
public:
    static constexpr std::size_t kLineSize = 1024;       // look-ahead buffer per channel
    static constexpr double kKneeStart = 0.3981071705534972;  // -8 dBFS
    static constexpr double kThreshold = 0.6309573444801932;  // -4 dBFS
    static constexpr double kThresholdDb = -4.0;
    static constexpr double kSlope = 1.0 / 12.0;          // 12:1 above the threshold

    explicit Limiter(double sample_rate) noexcept;

    // audio thread: one stereo frame in, the limited frame from 6 ms earlier out.
    Stereo process(double left, double right) noexcept;
    // audio thread: forget the look-ahead audio and the gain state (after a non-finite sample).
    void reset() noexcept;

    // Static curve: the output peak for an input peak p (before make-up gain).
    double curve(double p) const noexcept;

    double knee_k() const noexcept { return knee_k_; }
    double level_at_threshold_db() const noexcept { return level_at_threshold_db_; }
    double makeup() const noexcept { return makeup_; }
    std::size_t lookahead() const noexcept { return (write_ - read_) & (kLineSize - 1); }
    // Gain currently applied to the delayed audio, before make-up.
    double applied_gain() const noexcept;
    // Release time in samples for x in 0..3 (0: 12 dB or more below target, 3: at target).
    double release_samples(double x) const noexcept;

private:
    // Gain rises toward a less reduced target by at least 2 dB per rise length.
    static constexpr double kMinRiseDb = 2.0;
    static constexpr double kMinRiseGain = 0.7943282347242815;  // 10^(-kMinRiseDb / 20)

    double rise_fraction(double depth_db) const noexcept;  // per-sample step for a depth in dB

    std::array<double, kLineSize> line_l_{};
    std::array<double, kLineSize> line_r_{};
    double knee_k_ = 0.0;
    double level_at_threshold_db_ = 0.0;
    double makeup_ = 1.0;
    double attack_len_ = 0.0;  // samples
    double rise_len_ = 0.0;    // samples
    double min_rise_fraction_ = 0.0;  // rise step for gains within kMinRiseDb of the target
    std::array<double, 5> release_c_{};
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    double target_gain_ = 1.0;
    double position_ = 1.0;        // applied gain is sin(position * pi/2)
    double peak_excess_db_ = -1.0; // -1 means "none"
    double coeff_ = 0.0;           // >= 1: per-sample release factor; < 1: attack fraction
    double target_position_ = 1.0;
    std::uint32_t counter_ = 0;
};

}  // namespace tessaphon
