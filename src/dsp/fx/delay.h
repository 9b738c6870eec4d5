// Stereo feedback delay (up to 2 s) whose recirculated signal is darkened by a 3200 Hz low-pass.
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/fx/block_param.h"
#include "dsp/fx/stereo.h"
#include "params/param.h"

namespace tessaphon {

class Delay {
public:
    static constexpr double kMaxTime = 2.0;  // seconds

    explicit Delay(double sample_rate);  // allocates the delay lines; never on the audio thread

    // audio thread: now is the engine time of this sample in seconds; returns the echoes only (wet).
    Stereo process(double now, double left, double right) noexcept;
    // audio thread: the next calls of process run every sample from `from` to `to` in order; the
    // parameters are read once if they hold still there (same values as reading them per sample).
    void begin_block(double from, double to) noexcept;
    // audio thread: silence the lines and the feedback filters (after a non-finite sample).
    void reset() noexcept;

    Param time{0.32};          // delay time in seconds
    Param feedback{0.3325};    // feedback gain
    Param mix{0.0};            // echo output gain

    std::size_t length() const noexcept { return buffer_l_.size(); }
    // Largest feedback gain actually applied: keeps the loop gain below 1 at the filter's peak.
    double max_feedback() const noexcept { return max_feedback_; }

private:
    std::vector<double> buffer_l_, buffer_r_;
    double sample_rate_;
    std::size_t write_ = 0;
    Biquad filter_l_, filter_r_;
    double max_feedback_ = 1.0;
    BlockParam time_block_, feedback_block_, mix_block_;
};

}  // namespace tessaphon
