// Delay: fractional read with linear interpolation, low-passed feedback.
#include "dsp/fx/delay.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

namespace {
constexpr double kFeedbackCutoff = 3200.0;  // Hz
constexpr double kFeedbackResonanceDb = 1.0;
// Loop gain allowed at the worst frequency: long but finite repeats at the top of the range.
constexpr double kMaxLoopGain = 0.98;

// Largest gain of the filter between 0 Hz and Nyquist, sampled finely.
double peak_gain(const Biquad& b) {
    double peak = 0.0;
    constexpr int kSteps = 4096;
    for (int i = 0; i <= kSteps; ++i) peak = std::max(peak, b.magnitude(0.5 * b.sample_rate() * i / kSteps));
    return peak;
}
}  // namespace

Delay::Delay(double sample_rate)
    : buffer_l_(static_cast<std::size_t>(kMaxTime * sample_rate) + 2, 0.0),
      buffer_r_(buffer_l_.size(), 0.0),
      sample_rate_(sample_rate),
      filter_l_(sample_rate, BiquadKind::lowpass),
      filter_r_(sample_rate, BiquadKind::lowpass) {
    filter_l_.set(kFeedbackCutoff, kFeedbackResonanceDb);
    filter_r_.set(kFeedbackCutoff, kFeedbackResonanceDb);
    // The 1 dB resonance lifts the filter about 2 dB near 2.5 kHz, so a feedback of 0.855 would give
    // a loop gain above 1 there and the repeats would grow without bound. Cap the gain instead.
    max_feedback_ = kMaxLoopGain / std::max(peak_gain(filter_l_), 1.0);
}

void Delay::reset() noexcept {
    std::fill(buffer_l_.begin(), buffer_l_.end(), 0.0);
    std::fill(buffer_r_.begin(), buffer_r_.end(), 0.0);
    filter_l_.clear();
    filter_r_.clear();
}

void Delay::begin_block(double from, double to) noexcept {
    time_block_.begin(time, from, to);
    feedback_block_.begin(feedback, from, to);
    mix_block_.begin(mix, from, to);
}

Stereo Delay::process(double now, double left, double right) noexcept {
    const double t = time_block_.at(time, now);
    const double fb = std::clamp(feedback_block_.at(feedback, now), -max_feedback_, max_feedback_);
    const double wet = mix_block_.at(mix, now);

    // A non-finite sample would circulate in the feedback filter forever; drop it at the door.
    if (!std::isfinite(left)) left = 0.0;
    if (!std::isfinite(right)) right = 0.0;

    const std::size_t n = buffer_l_.size();
    double d = std::clamp(t, 0.0, kMaxTime) * sample_rate_;
    if (!(d >= 1.0)) d = 1.0;  // at least one sample; a NaN time lands here too
    double r = static_cast<double>(write_) - d;
    while (r < 0.0) r += static_cast<double>(n);
    const double whole = std::floor(r);
    // r lies in [0, n], so one conditional step wraps it (a division per sample costs more).
    std::size_t i = static_cast<std::size_t>(whole);
    if (i >= n) i -= n;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const double f = r - whole;

    const double a = (1.0 - f) * buffer_l_[i] + f * buffer_l_[j];
    const double b = (1.0 - f) * buffer_r_[i] + f * buffer_r_[j];
    // Only the recirculated signal is filtered: each repeat is one pass darker than the last.
    buffer_l_[write_] = left + fb * filter_l_.tick(a);
    buffer_r_[write_] = right + fb * filter_r_.tick(b);
    if (++write_ == n) write_ = 0;
    return {wet * a, wet * b};
}

}  // namespace tessaphon
