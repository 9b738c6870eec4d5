// Limiter: knee solve at construction, per-sample gain computer and smoothing.
#include "dsp/fx/limiter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphon {

namespace {

constexpr double kHalfPi = std::numbers::pi / 2.0;

// Soft knee between K and T: K + (1 - e^(-k (p - K))) / k, in dB.
double knee_db(double p, double k) noexcept {
    constexpr double kK = Limiter::kKneeStart;
    return 20.0 * std::log10(kK + (1.0 - std::exp(-k * (p - kK))) / k);
}

}  // namespace

Limiter::Limiter(double sample_rate) noexcept {
    // Geometric bisection for the k whose knee slope (dB/dB) at the threshold equals the 12:1 slope,
    // so the knee joins the straight part without a kink.
    const double step_db = 20.0 * std::log10(1.001);
    double lo = 0.1, hi = 10000.0, k = 5.0;
    for (int i = 0; i < 15; ++i) {
        const double slope = (knee_db(1.001 * kThreshold, k) - knee_db(kThreshold, k)) / step_db;
        if (slope >= kSlope) lo = k; else hi = k;
        k = std::sqrt(lo * hi);
    }
    knee_k_ = k;
    level_at_threshold_db_ = knee_db(kThreshold, k);
    makeup_ = std::pow(1.0 / std::pow(10.0, (level_at_threshold_db_ + 1.0 / 3.0) / 20.0), 0.6);

    attack_len_ = 0.003 * sample_rate;
    rise_len_ = 0.0025 * sample_rate;
    min_rise_fraction_ = rise_fraction(kMinRiseDb);
    // Release polynomial through 0.09, 0.16, 0.42 and 0.98 of 200 ms at x = 0..3.
    const double r = 0.2 * sample_rate;
    release_c_ = {0.09 * r, 0.005988750244256658 * r, 0.05040951344108535 * r,
                  0.012655416910923128 * r, 0.0009463194037350395 * r};
    const double ahead = std::max(0.0, std::floor(0.006 * sample_rate));
    write_ = static_cast<std::size_t>(std::min(ahead, static_cast<double>(kLineSize - 1)));
}

double Limiter::release_samples(double x) const noexcept {
    const auto& c = release_c_;
    return c[0] + x * (c[1] + x * (c[2] + x * (c[3] + x * c[4])));
}

double Limiter::curve(double p) const noexcept {
    if (p >= kThreshold)
        return std::pow(10.0, (level_at_threshold_db_ + (20.0 * std::log10(p) - kThresholdDb) * kSlope) / 20.0);
    if (p >= kKneeStart) return kKneeStart + (1.0 - std::exp(-knee_k_ * (p - kKneeStart))) / knee_k_;
    return p;
}

void Limiter::reset() noexcept {
    line_l_.fill(0.0);
    line_r_.fill(0.0);
    target_gain_ = 1.0;
    position_ = 1.0;
    peak_excess_db_ = -1.0;
    coeff_ = 0.0;
    target_position_ = 1.0;
    counter_ = 0;
}

double Limiter::applied_gain() const noexcept { return std::sin(position_ * kHalfPi); }

double Limiter::rise_fraction(double depth_db) const noexcept {
    return std::pow(10.0, (depth_db / rise_len_) / 20.0) - 1.0;
}

Stereo Limiter::process(double left, double right) noexcept {
    if (counter_ == 0) {
        // Costly coefficients (asin, pow, log10) are refreshed once every 32 samples.
        if (!std::isfinite(target_gain_)) target_gain_ = 1.0;
        const double u = std::asin(target_gain_) / kHalfPi;
        target_position_ = u;
        const double s = position_;
        double d = 20.0 * std::log10(s / u);
        if (u <= s) {  // attack: more reduction needed
            if (!std::isfinite(d)) d = 1.0;
            if (peak_excess_db_ == -1.0 || peak_excess_db_ < d) peak_excess_db_ = d;
            const double e = std::max(peak_excess_db_, 0.5);
            // Over one attack length the remaining distance shrinks by 0.25/e.
            coeff_ = 1.0 - std::pow(0.25 / e, 1.0 / attack_len_);
        } else {  // release
            if (!std::isfinite(d)) d = -1.0;
            const double x = (std::clamp(d, -12.0, 0.0) + 12.0) / 4.0;
            peak_excess_db_ = -1.0;
            // Raise the gain by 5 dB over release_samples(x) samples.
            coeff_ = std::pow(10.0, (5.0 / release_samples(x)) / 20.0);
        }
    }
    counter_ = (counter_ + 1) & 31u;

    line_l_[write_] = left;
    line_r_[write_] = right;

    const double p = std::max(std::fabs(left), std::fabs(right));
    const double g = p <= 0.0001 ? 1.0 : curve(p) / p;

    if (g <= target_gain_) {
        target_gain_ = g;
    } else if (g >= kMinRiseGain) {
        // Most of the time (and always once the input is quiet): the smallest rise step,
        // computed once. Snap the last rounding-sized gap so quiet input stays on this path.
        target_gain_ += min_rise_fraction_ * (g - target_gain_);
        if (g - target_gain_ < 1e-12) target_gain_ = g;
    } else {
        target_gain_ += rise_fraction(-20.0 * std::log10(g)) * (g - target_gain_);
    }
    if (!(target_gain_ <= 1.0)) target_gain_ = 1.0;  // caps, and an infinite or NaN result becomes 1

    if (coeff_ >= 1.0) position_ = std::min(position_ * coeff_, 1.0);
    else position_ += coeff_ * (target_position_ - position_);

    const double gain = makeup_ * std::sin(position_ * kHalfPi);
    const Stereo out{gain * line_l_[read_], gain * line_r_[read_]};
    read_ = (read_ + 1) & (kLineSize - 1);
    write_ = (write_ + 1) & (kLineSize - 1);
    return out;
}

}  // namespace tessaphon
