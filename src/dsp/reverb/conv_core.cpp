// Non-uniformly partitioned convolution: direct taps for the first 128 lags, three FdlStages after.
#include "dsp/reverb/conv_core.h"

#include <algorithm>

#include "dsp/reverb/simd_clones.h"

namespace tessaphon {

namespace {

constexpr std::size_t kTick = FdlStage::kTick;
constexpr std::size_t kSpan = 32;   // outputs computed together by the direct convolution over time
constexpr std::size_t kLine = ConvCore::kDirect + kTick + kSpan;
static_assert(kTick % kSpan == 0);

// out[i] = sum over j < count of taps[j] * x[i - j], for i < m: each tap applied to kSpan
// consecutive outputs at once (x is readable up to kSpan - 1 past m). Every output is summed in
// the same order whatever m is, so the result does not depend on how the input was cut into calls.
TESSAPHON_SIMD_CLONES
void convolve_span(const float* taps, std::size_t count, const float* x, float* out, std::size_t m) noexcept {
    for (std::size_t i = 0; i < m; i += kSpan) {
        float acc[kSpan] = {};
        for (std::size_t j = 0; j < count; ++j) {
            const float tap = taps[j];
            const float* in = x + i - j;
            for (std::size_t k = 0; k < kSpan; ++k) acc[k] += tap * in[k];
        }
        const std::size_t take = std::min(kSpan, m - i);
        for (std::size_t k = 0; k < take; ++k) out[i + k] = acc[k];
    }
}

std::size_t stage_partitions(std::size_t from, std::size_t to, std::size_t block) {
    return to <= from ? 1 : (to - from + block - 1) / block;
}

}  // namespace

ConvCore::ConvCore(std::size_t max_partitions)
    : max_partitions_(std::max<std::size_t>(max_partitions, 1)),
      small_(kSmall, kSmall, stage_partitions(kSmall, kSmallEnd, kSmall)),
      mid_(kMid, kSmallEnd, stage_partitions(kSmallEnd, kMidEnd, kMid)),
      large_(kLarge, kMidEnd, stage_partitions(kMidEnd, kBlock * (1 + max_partitions_), kLarge)),
      prep_small_(2 * kSmall),
      prep_mid_(2 * kMid),
      prep_large_(2 * kLarge),
      work_small_(2 * kSmall),
      work_mid_(2 * kMid),
      work_large_(2 * kLarge) {
    for (Head& set : sets_) {
        set.head_l.assign(kBlock, 0.0f);
        set.head_r.assign(kBlock, 0.0f);
    }
    line_l_.assign(kLine, 0.0f);
    line_r_.assign(kLine, 0.0f);
}

void ConvCore::load(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept {
    prepare(ir_l, ir_r, n, scale);
    activate();
}

void ConvCore::prepare(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept {
    n = std::min(n, kBlock * (1 + max_partitions_));
    const std::size_t next = active_ ^ 1;
    Head& set = sets_[next];
    for (std::size_t j = 0; j < kBlock; ++j) {
        set.head_l[j] = j < n ? scale * ir_l[j] : 0.0f;
        set.head_r[j] = j < n ? scale * ir_r[j] : 0.0f;
    }
    set.head_length = std::min(n, kBlock);
    set.partitions = n <= kBlock ? 0 : std::min((n - kBlock + kBlock - 1) / kBlock, max_partitions_);
    small_.prepare(next, ir_l, ir_r, std::min(n, kSmallEnd), scale, prep_small_, work_small_);
    mid_.prepare(next, ir_l, ir_r, std::min(n, kMidEnd), scale, prep_mid_, work_mid_);
    large_.prepare(next, ir_l, ir_r, n, scale, prep_large_, work_large_);
}

void ConvCore::activate() noexcept {
    active_ ^= 1;
    small_.activate(active_);
    mid_.activate(active_);
    large_.activate(active_);
    clear_history();
}

void ConvCore::clear_history() noexcept {
    small_.clear_history();
    mid_.clear_history();
    large_.clear_history();
    std::fill(line_l_.begin(), line_l_.end(), 0.0f);
    std::fill(line_r_.begin(), line_r_.end(), 0.0f);
    block_pos_ = 0;
    block_count_ = 0;
}

void ConvCore::process(float in_l, float in_r, float& out_l, float& out_r) noexcept {
    process_block(&in_l, &in_r, &out_l, &out_r, 1);
}

void ConvCore::process_block(const float* in_l, const float* in_r, float* out_l, float* out_r,
                             std::size_t n) noexcept {
    const Head& set = sets_[active_];
    const std::size_t used = std::min(set.head_length, kDirect);
    std::size_t done = 0;
    while (done < n) {
        if (block_pos_ == 0 && set.partitions > 0) ++block_count_;
        const std::size_t q = block_pos_ % kTick;
        if (q == 0) {
            // A new slice: the last kDirect inputs move down to make room for it.
            std::copy_n(&line_l_[kTick], kDirect, line_l_.data());
            std::copy_n(&line_r_[kTick], kDirect, line_r_.data());
        }
        const std::size_t m = std::min(n - done, kTick - q);
        std::copy_n(in_l + done, m, &line_l_[kDirect + q]);
        std::copy_n(in_r + done, m, &line_r_[kDirect + q]);
        float* y_l = out_l + done;
        float* y_r = out_r + done;
        // Input t - j sits j places before input t, so tap 0 acts without delay.
        convolve_span(set.head_l.data(), used, &line_l_[kDirect + q], y_l, m);
        convolve_span(set.head_r.data(), used, &line_r_[kDirect + q], y_r, m);
        if (set.head_length > kDirect) {
            small_.process_block(in_l + done, in_r + done, y_l, y_r, m);
            mid_.process_block(in_l + done, in_r + done, y_l, y_r, m);
            large_.process_block(in_l + done, in_r + done, y_l, y_r, m);
        }
        block_pos_ = (block_pos_ + m) & (kBlock - 1);
        done += m;
    }
}

}  // namespace tessaphon
