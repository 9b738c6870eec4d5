// Delay: fractional read with linear interpolation, low-passed feedback.
#include "dsp/fx/delay.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

namespace {
constexpr double kFeedbackCutoff = 3200.0;  // Hz
constexpr double kFeedbackResonanceDb = 1.0;
}  // namespace

Delay::Delay(double sample_rate)
    : buffer_l_(static_cast<std::size_t>(kMaxTime * sample_rate) + 2, 0.0),
      buffer_r_(buffer_l_.size(), 0.0),
      sample_rate_(sample_rate),
      filter_l_(sample_rate, BiquadKind::lowpass),
      filter_r_(sample_rate, BiquadKind::lowpass) {
    filter_l_.set(kFeedbackCutoff, kFeedbackResonanceDb);
    filter_r_.set(kFeedbackCutoff, kFeedbackResonanceDb);
}

Stereo Delay::process(double now, double left, double right) noexcept {
    const double t = time.value_at(now);
    const double fb = feedback.value_at(now);
    const double wet = mix.value_at(now);

    const std::size_t n = buffer_l_.size();
    double d = std::clamp(t, 0.0, kMaxTime) * sample_rate_;
    if (!(d >= 1.0)) d = 1.0;  // at least one sample; a NaN time lands here too
    double r = static_cast<double>(write_) - d;
    while (r < 0.0) r += static_cast<double>(n);
    const double whole = std::floor(r);
    const std::size_t i = static_cast<std::size_t>(whole) % n;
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
