// Non-uniformly partitioned convolution: direct taps for the first 128 lags, three FdlStages after.
#include "dsp/reverb/conv_core.h"

#include <algorithm>

namespace tessaphon {

namespace {

constexpr std::size_t kLanes = 16;  // independent partial sums, so the direct dot product vectorises
constexpr std::size_t kRing = 2 * ConvCore::kDirect;

// sum over m of taps[m] * x[m], for a length that is a multiple of kLanes. Built for AVX2 too and
// chosen when the program loads (the binary still runs on any x86-64).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
float dot(const float* taps, const float* x, std::size_t n) noexcept {
    float part[kLanes] = {};
    for (std::size_t m = 0; m < n; m += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) part[k] += taps[m + k] * x[m + k];
    float sum = 0.0f;
    for (float p : part) sum += p;
    return sum;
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
        set.direct_l.assign(kDirect, 0.0f);
        set.direct_r.assign(kDirect, 0.0f);
    }
    ring_l_.assign(2 * kRing, 0.0f);
    ring_r_.assign(2 * kRing, 0.0f);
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
    for (std::size_t j = 0; j < kDirect; ++j) {
        set.direct_l[kDirect - 1 - j] = set.head_l[j];
        set.direct_r[kDirect - 1 - j] = set.head_r[j];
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
    std::fill(ring_l_.begin(), ring_l_.end(), 0.0f);
    std::fill(ring_r_.begin(), ring_r_.end(), 0.0f);
    ring_pos_ = 0;
    block_pos_ = 0;
    block_count_ = 0;
}

void ConvCore::process(float in_l, float in_r, float& out_l, float& out_r) noexcept {
    const Head& set = sets_[active_];
    if (block_pos_ == 0 && set.partitions > 0) ++block_count_;

    ring_l_[ring_pos_] = in_l;
    ring_l_[ring_pos_ + kRing] = in_l;
    ring_r_[ring_pos_] = in_r;
    ring_r_[ring_pos_ + kRing] = in_r;
    // Input t - j sits at ring_pos_ + kRing - j; the reversed taps line up with the window that ends
    // at the sample just written, so tap 0 acts without delay. Leading zero taps are skipped.
    const std::size_t used = std::min(set.head_length, kDirect);
    const std::size_t skip = (kDirect - used) / kLanes * kLanes;
    const std::size_t first = ring_pos_ + kRing + 1 - kDirect + skip;
    float l = dot(&set.direct_l[skip], &ring_l_[first], kDirect - skip);
    float r = dot(&set.direct_r[skip], &ring_r_[first], kDirect - skip);
    if (set.head_length > kDirect) {
        small_.process(in_l, in_r, l, r);
        mid_.process(in_l, in_r, l, r);
        large_.process(in_l, in_r, l, r);
    }
    out_l = l;
    out_r = r;
    ring_pos_ = (ring_pos_ + 1) & (kRing - 1);
    block_pos_ = (block_pos_ + 1) & (kBlock - 1);
}

}  // namespace tessaphon
