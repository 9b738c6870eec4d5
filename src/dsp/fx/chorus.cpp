// Chorus: sine LFO, two linearly interpolated taps.
#include "dsp/fx/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}

Chorus::Chorus(double sample_rate)
    : buffer_(static_cast<std::size_t>(kMaxTime * sample_rate) + 2, 0.0),
      sample_rate_(sample_rate) {}

void Chorus::reset() noexcept { std::fill(buffer_.begin(), buffer_.end(), 0.0); }

double Chorus::tap(double delay_s) const noexcept {
    const std::size_t n = buffer_.size();
    double r = static_cast<double>(write_) - delay_s * sample_rate_;
    while (r < 0.0) r += static_cast<double>(n);
    const double whole = std::floor(r);
    // r lies in [0, n], so one conditional step wraps it (a division per sample costs more).
    std::size_t i = static_cast<std::size_t>(whole);
    if (i >= n) i -= n;
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    const double f = r - whole;
    return (1.0 - f) * buffer_[i] + f * buffer_[j];
}

void Chorus::begin_block(double from, double to) noexcept {
    rate_block_.begin(rate, from, to);
    depth_block_.begin(depth, from, to);
    mix_block_.begin(mix, from, to);
    const double step = kTwoPi * rate_block_.value() / sample_rate_;
    if (rate_block_.steady() && std::isfinite(step)) {
        sine_.begin(phase_ + step, step);
        sine_from_ = from;
        sine_to_ = to;
    } else {
        sine_to_ = -1.0;
    }
}

Stereo Chorus::process(double now, double left, double right) noexcept {
    const double hz = rate_block_.at(rate, now);
    const double swing = depth_block_.at(depth, now);
    const double wet = mix_block_.at(mix, now);

    phase_ += kTwoPi * hz / sample_rate_;
    if (phase_ > kTwoPi) phase_ -= kTwoPi;
    if (!std::isfinite(phase_)) phase_ = 0.0;  // a non-finite rate must not stick forever
    const double s = now >= sine_from_ && now <= sine_to_ ? sine_.next() : std::sin(phase_);

    // Both taps read the one mono line.
    buffer_[write_] = (left + right) * 0.5;

    // fmax/fmin (unlike std::clamp) never pass a NaN on into the read position.
    const double d_left = std::fmin(std::fmax(kCentreLeft + swing * s, 0.0), kMaxTime);
    const double d_right = std::fmin(std::fmax(kCentreRight - swing * s, 0.0), kMaxTime);
    const double tap_l = tap(d_left);
    const double tap_r = tap(d_right);

    if (++write_ == buffer_.size()) write_ = 0;
    return {left + wet * tap_l, right + wet * tap_r};
}

}  // namespace tessaphon
