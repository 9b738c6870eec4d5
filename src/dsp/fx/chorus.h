// Stereo chorus: two taps on the mono sum swinging in opposite directions around 18 ms and 24 ms.
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/fx/block_param.h"
#include "dsp/fx/sine_steps.h"
#include "dsp/fx/stereo.h"
#include "params/param.h"

namespace tessaphon {

class Chorus {
public:
    static constexpr double kMaxTime = 0.1;    // seconds of delay line
    static constexpr double kCentreLeft = 0.018;
    static constexpr double kCentreRight = 0.024;

    explicit Chorus(double sample_rate);  // allocates the delay lines; never on the audio thread

    // audio thread: now is the engine time of this sample in seconds; returns dry plus wet.
    Stereo process(double now, double left, double right) noexcept;
    // audio thread: the next calls of process run every sample from `from` to `to` in order; the
    // parameters are read once if they hold still there (same values as reading them per sample).
    void begin_block(double from, double to) noexcept;
    // audio thread: silence the delay line (after a non-finite sample).
    void reset() noexcept;

    Param rate{0.6};     // LFO rate in Hz
    Param depth{0.004};  // delay swing in seconds
    Param mix{0.0};      // wet gain

    std::size_t length() const noexcept { return buffer_.size(); }
    double phase() const noexcept { return phase_; }

private:
    double tap(double delay_s) const noexcept;

    std::vector<double> buffer_;  // the mono sum, shared by both taps
    double sample_rate_;
    std::size_t write_ = 0;
    double phase_ = 0.0;  // radians, 0..2 pi
    BlockParam rate_block_, depth_block_, mix_block_;
    SineSteps sine_;             // sin(phase_) over a block at a steady rate
    double sine_from_ = 0.0, sine_to_ = -1.0;
};

}  // namespace tessaphon
