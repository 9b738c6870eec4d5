// Reverb: IR rebuilds, the wet path and the freeze loop.
#include "dsp/reverb/reverb.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

namespace {

std::size_t max_ir_samples(double sample_rate) {
    return static_cast<std::size_t>(std::ceil(Reverb::kMaxSize * sample_rate));
}

// Tail partitions needed for the longest IR beyond the 1024-sample head.
std::size_t max_partitions(double sample_rate) {
    const std::size_t n = max_ir_samples(sample_rate);
    constexpr std::size_t b = ConvCore::kBlock;
    return n <= b ? 1 : (n - b + b - 1) / b;
}

constexpr double kLoopCutoff = 5000.0;   // Hz: each pass round the frozen loop darkens it a little
constexpr double kLoopResonanceDb = -6.0;

}  // namespace

Reverb::Reverb(double sample_rate)
    : sample_rate_(sample_rate),
      ir_l_(max_ir_samples(sample_rate), 0.0f),
      ir_r_(ir_l_.size(), 0.0f),
      core_(max_partitions(sample_rate)),
      loop_l_(static_cast<std::size_t>(std::ceil(3.0 * sample_rate)) + 2, 0.0),
      loop_r_(loop_l_.size(), 0.0),
      loop_delay_(static_cast<std::size_t>(std::lround(kLoopTime * sample_rate))),
      loop_filter_l_(sample_rate, BiquadKind::lowpass),
      loop_filter_r_(sample_rate, BiquadKind::lowpass),
      builder_("tessaphon-ir", [this] { build_ir(job_size_, job_damp_); }) {
    loop_filter_l_.set(kLoopCutoff, kLoopResonanceDb);
    loop_filter_r_.set(kLoopCutoff, kLoopResonanceDb);
}

void Reverb::set_ir(double size_s, double damp) noexcept {
    build_ir(size_s, damp);
    core_.activate();
}

void Reverb::request_ir(double size_s, double damp) noexcept {
    if (builder_.idle()) {
        job_size_ = size_s;
        job_damp_ = damp;
        if (builder_.start()) {
            // A runner that finished before returning (a host running its worker inline, as
            // offline hosts do): install now, the same block an offline render would.
            if (built_elsewhere_ && builder_.finished()) take_built_ir();
            return;
        }
    }
    // Busy, or the runner could not take it: the newest settings wait for take_built_ir.
    queued_ = true;
    queued_size_ = size_s;
    queued_damp_ = damp;
}

void Reverb::take_built_ir() noexcept {
    if (builder_.finished()) {
        // A newer request supersedes the finished one: keep the old IR until that is built.
        if (!queued_) core_.activate();
        builder_.taken();
    }
    if (queued_ && builder_.idle()) {
        queued_ = false;
        request_ir(queued_size_, queued_damp_);
    }
}

void Reverb::build_ir(double size_s, double damp) noexcept {
    // A size of 0, below 0 or NaN would put 0/0 into the envelope; treat it as the shortest room.
    if (std::isnan(size_s) || size_s <= 0.0) size_s = kMinSize;
    size_s = std::min(size_s, kMaxSize);
    const double min_n = std::floor(kMinSize * sample_rate_);
    const double want_n = std::max(std::floor(size_s * sample_rate_), min_n);
    const std::size_t n = std::min(static_cast<std::size_t>(want_n), ir_l_.size());

    const IrDamping damping = ir_damping(damp, sample_rate_);
    // Left then right, the noise running on (and on across rebuilds).
    synth_ir_channel(noise_, ir_l_.data(), n, sample_rate_, size_s, damping);
    synth_ir_channel(noise_, ir_r_.data(), n, sample_rate_, size_s, damping);
    ir_length_ = n;
    ir_scale_ = ir_level_scale(ir_l_.data(), ir_r_.data(), n, sample_rate_);
    core_.prepare(ir_l_.data(), ir_r_.data(), n, ir_scale_);
}

Stereo Reverb::process(double now, double left, double right) noexcept {
    float conv_l = 0.0f, conv_r = 0.0f;
    convolve(&left, &right, &conv_l, &conv_r, 1);
    return finish(now, conv_l, conv_r);
}

void Reverb::convolve(const double* left, const double* right, float* conv_l, float* conv_r,
                      std::size_t n) noexcept {
    constexpr std::size_t kChunk = 128;
    float in_l[kChunk], in_r[kChunk];
    for (std::size_t done = 0; done < n; done += kChunk) {
        const std::size_t m = std::min(kChunk, n - done);
        // A non-finite sample would stay in the spectrum history for the whole IR; drop it at the door.
        for (std::size_t i = 0; i < m; ++i) {
            const double l = left[done + i], r = right[done + i];
            in_l[i] = std::isfinite(l) ? static_cast<float>(l) : 0.0f;
            in_r[i] = std::isfinite(r) ? static_cast<float>(r) : 0.0f;
        }
        core_.process_block(in_l, in_r, conv_l + done, conv_r + done, m);
    }
}

void Reverb::begin_block(double from, double to) noexcept {
    loop_in_block_.begin(loop_in_, from, to);
    loop_feedback_block_.begin(loop_feedback_, from, to);
    loop_out_block_.begin(loop_out_, from, to);
    mix_block_.begin(mix, from, to);
}

std::size_t Reverb::loop_read() const noexcept {
    const std::size_t len = loop_l_.size();
    const std::size_t r = loop_write_ + len - loop_delay_;
    return r >= len ? r - len : r;
}

[[gnu::always_inline]] inline Stereo Reverb::loop_step(const Gains& g, double w_l, double w_r, std::size_t& w,
                                                        std::size_t& r) noexcept {
    // The loop holds only convolved (finite) signal, so its filters never see a non-finite sample.
    const std::size_t len = loop_l_.size();
    const double x_l = loop_l_[r], x_r = loop_r_[r];
    loop_l_[w] = g.in * w_l + g.feedback * loop_filter_l_.tick(x_l);
    loop_r_[w] = g.in * w_r + g.feedback * loop_filter_r_.tick(x_r);
    if (++w == len) w = 0;
    if (++r == len) r = 0;
    return {g.out * x_l + g.wet * w_l, g.out * x_r + g.wet * w_r};
}

Stereo Reverb::finish(double now, float conv_l, float conv_r) noexcept {
    const Gains g{loop_in_block_.at(loop_in_, now), loop_feedback_block_.at(loop_feedback_, now),
                  loop_out_block_.at(loop_out_, now), mix_block_.at(mix, now)};
    std::size_t r = loop_read();
    return loop_step(g, conv_l, conv_r, loop_write_, r);
}

void Reverb::finish_block(double t0, double dt, std::size_t first, std::size_t n, const float* conv_l,
                          const float* conv_r, double* wet_l, double* wet_r) noexcept {
    const double t_first = t0 + static_cast<double>(first) * dt;
    const double t_last = t0 + static_cast<double>(first + n - 1) * dt;
    if (n == 0 || !(loop_in_block_.covers(t_first, t_last) && loop_feedback_block_.covers(t_first, t_last) &&
                    loop_out_block_.covers(t_first, t_last) && mix_block_.covers(t_first, t_last))) {
        for (std::size_t i = first; i < first + n; ++i) {
            const Stereo s = finish(t0 + static_cast<double>(i) * dt, conv_l[i], conv_r[i]);
            wet_l[i] = s.left;
            wet_r[i] = s.right;
        }
        return;
    }
    // Every gain holds still: the same sums as finish, with the gains read once.
    const Gains g{loop_in_block_.value(), loop_feedback_block_.value(), loop_out_block_.value(), mix_block_.value()};
    std::size_t w = loop_write_, r = loop_read();
    for (std::size_t i = first; i < first + n; ++i) {
        const Stereo s = loop_step(g, conv_l[i], conv_r[i], w, r);
        wet_l[i] = s.left;
        wet_r[i] = s.right;
    }
    loop_write_ = w;
}

void Reverb::reset() noexcept {
    core_.clear_history();
    std::fill(loop_l_.begin(), loop_l_.end(), 0.0);
    std::fill(loop_r_.begin(), loop_r_.end(), 0.0);
    loop_filter_l_.clear();
    loop_filter_r_.clear();
}

void Reverb::set_freeze(bool on, double now) noexcept {
    if (on) {
        loop_feedback_.set_target_at(0.995, now, 0.05);
        loop_in_.set_target_at(0.0, now, 0.05);
        loop_out_.set_target_at(0.9, now, 0.1);
    } else {
        loop_feedback_.set_target_at(0.0, now, 0.1);
        loop_in_.set_target_at(1.0, now, 0.1);
        loop_out_.set_target_at(0.0, now, 0.2);
    }
}

}  // namespace tessaphon
