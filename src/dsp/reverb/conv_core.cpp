// Partitioned convolution: direct head, overlap-save tail with two real channels per transform.
#include "dsp/reverb/conv_core.h"

#include <algorithm>

namespace tessaphon {

namespace {

constexpr std::size_t kLanes = 16;  // independent partial sums, so the head dot product vectorises

// sum over m of taps[m] * x[m], for a length that is a multiple of kLanes.
float dot(const float* taps, const float* x, std::size_t n) noexcept {
    float part[kLanes] = {};
    for (std::size_t m = 0; m < n; m += kLanes)
        for (std::size_t k = 0; k < kLanes; ++k) part[k] += taps[m + k] * x[m + k];
    float sum = 0.0f;
    for (float p : part) sum += p;
    return sum;
}

// acc += a * b over split complex arrays.
void mac(float* __restrict acc_re, float* __restrict acc_im, const float* __restrict a_re,
         const float* __restrict a_im, const float* __restrict b_re, const float* __restrict b_im,
         std::size_t n) noexcept {
    for (std::size_t k = 0; k < n; ++k) {
        acc_re[k] += a_re[k] * b_re[k] - a_im[k] * b_im[k];
        acc_im[k] += a_re[k] * b_im[k] + a_im[k] * b_re[k];
    }
}

}  // namespace

ConvCore::ConvCore(std::size_t max_partitions)
    : fft_(kFft), work_(kFft), prep_fft_(kFft), prep_work_(kFft), max_partitions_(std::max<std::size_t>(max_partitions, 1)) {
    const std::size_t rows = max_partitions_ * kStride;
    for (HSet& set : sets_) {
        set.head_l.assign(kBlock, 0.0f);
        set.head_r.assign(kBlock, 0.0f);
        set.re_l.assign(rows, 0.0f);
        set.im_l.assign(rows, 0.0f);
        set.re_r.assign(rows, 0.0f);
        set.im_r.assign(rows, 0.0f);
    }
    hist_re_l_.assign(rows, 0.0f);
    hist_im_l_.assign(rows, 0.0f);
    hist_re_r_.assign(rows, 0.0f);
    hist_im_r_.assign(rows, 0.0f);
    acc_re_l_.assign(kStride, 0.0f);
    acc_im_l_.assign(kStride, 0.0f);
    acc_re_r_.assign(kStride, 0.0f);
    acc_im_r_.assign(kStride, 0.0f);
    ring_l_.assign(2 * kFft, 0.0f);
    ring_r_.assign(2 * kFft, 0.0f);
    block_out_l_.assign(kBlock, 0.0f);
    block_out_r_.assign(kBlock, 0.0f);
}

void ConvCore::split_into(const FftBuffer& work, float* re_l, float* im_l, float* re_r, float* im_r) noexcept {
    // With Z the transform of (left + i right) and Z' = conj(Z[(N - k) mod N]):
    // left = (Z + Z') / 2, right = (Z - Z') / 2i.
    for (std::size_t k = 0; k < kBins; ++k) {
        const cfloat z = work[k];
        const cfloat w = work[(kFft - k) & (kFft - 1)];
        re_l[k] = 0.5f * (z.real() + w.real());
        im_l[k] = 0.5f * (z.imag() - w.imag());
        re_r[k] = 0.5f * (z.imag() + w.imag());
        im_r[k] = 0.5f * (w.real() - z.real());
    }
}

void ConvCore::load(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept {
    prepare(ir_l, ir_r, n, scale);
    activate();
}

void ConvCore::prepare(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept {
    HSet& set = sets_[active_ ^ 1];
    for (std::size_t j = 0; j < kBlock; ++j) {
        set.head_l[kBlock - 1 - j] = j < n ? scale * ir_l[j] : 0.0f;
        set.head_r[kBlock - 1 - j] = j < n ? scale * ir_r[j] : 0.0f;
    }
    set.head_length = std::min(n, kBlock);
    set.partitions = n <= kBlock ? 0 : std::min((n - kBlock + kBlock - 1) / kBlock, max_partitions_);
    // Partition p holds IR samples kBlock (p + 1) .. kBlock (p + 2) - 1, zero-padded to kFft.
    for (std::size_t p = 0; p < set.partitions; ++p) {
        const std::size_t base = kBlock * (p + 1);
        for (std::size_t j = 0; j < kBlock; ++j) {
            const std::size_t i = base + j;
            prep_work_[j] = i < n ? cfloat(scale * ir_l[i], scale * ir_r[i]) : cfloat(0.0f, 0.0f);
        }
        std::fill(prep_work_.data() + kBlock, prep_work_.data() + kFft, cfloat(0.0f, 0.0f));
        prep_fft_.forward(prep_work_.data());
        const std::size_t row = p * kStride;
        split_into(prep_work_, &set.re_l[row], &set.im_l[row], &set.re_r[row], &set.im_r[row]);
    }
}

void ConvCore::activate() noexcept {
    active_ ^= 1;
    clear_history();
}

void ConvCore::clear_history() noexcept {
    // The spectrum history (megabytes for a long IR) is not cleared: block_step reads only the
    // rows written since, which costs nothing here.
    valid_rows_ = 0;
    std::fill(ring_l_.begin(), ring_l_.end(), 0.0f);
    std::fill(ring_r_.begin(), ring_r_.end(), 0.0f);
    std::fill(block_out_l_.begin(), block_out_l_.end(), 0.0f);
    std::fill(block_out_r_.begin(), block_out_r_.end(), 0.0f);
    ring_pos_ = 0;
    block_pos_ = 0;
    block_count_ = 0;
}

void ConvCore::block_step() noexcept {
    const HSet& set = sets_[active_];
    const std::size_t m = max_partitions_;
    // The last kFft inputs, oldest first: left in the real part, right in the imaginary part.
    const float* in_l = &ring_l_[ring_pos_];
    const float* in_r = &ring_r_[ring_pos_];
    for (std::size_t i = 0; i < kFft; ++i) work_[i] = cfloat(in_l[i], in_r[i]);
    fft_.forward(work_.data());
    const std::size_t now = block_count_ % m;
    const std::size_t row = now * kStride;
    split_into(work_, &hist_re_l_[row], &hist_im_l_[row], &hist_re_r_[row], &hist_im_r_[row]);
    valid_rows_ = std::min(valid_rows_ + 1, m);

    std::fill(acc_re_l_.begin(), acc_re_l_.end(), 0.0f);
    std::fill(acc_im_l_.begin(), acc_im_l_.end(), 0.0f);
    std::fill(acc_re_r_.begin(), acc_re_r_.end(), 0.0f);
    std::fill(acc_im_r_.begin(), acc_im_r_.end(), 0.0f);
    // Partition p meets the input spectrum from p blocks ago; rows from before the last clear
    // count as silence.
    const std::size_t live = std::min(set.partitions, valid_rows_);
    for (std::size_t p = 0; p < live; ++p) {
        const std::size_t h = ((now + m - p) % m) * kStride;
        const std::size_t s = p * kStride;
        mac(acc_re_l_.data(), acc_im_l_.data(), &hist_re_l_[h], &hist_im_l_[h], &set.re_l[s], &set.im_l[s], kBins);
        mac(acc_re_r_.data(), acc_im_r_.data(), &hist_re_r_[h], &hist_im_r_[h], &set.re_r[s], &set.im_r[s], kBins);
    }

    // One inverse transform for both channels: accL + i accR, with the Hermitian upper half.
    for (std::size_t k = 0; k < kBins; ++k)
        work_[k] = cfloat(acc_re_l_[k] - acc_im_r_[k], acc_im_l_[k] + acc_re_r_[k]);
    for (std::size_t k = kBins; k < kFft; ++k) {
        const std::size_t q = kFft - k;
        work_[k] = cfloat(acc_re_l_[q] + acc_im_r_[q], acc_re_r_[q] - acc_im_l_[q]);
    }
    fft_.inverse(work_.data());
    // Overlap-save: the first half is circular wrap-around and is discarded.
    constexpr float kNorm = 1.0f / static_cast<float>(kFft);
    for (std::size_t j = 0; j < kBlock; ++j) {
        block_out_l_[j] = work_[kBlock + j].real() * kNorm;
        block_out_r_[j] = work_[kBlock + j].imag() * kNorm;
    }
    ++block_count_;
}

void ConvCore::process(float in_l, float in_r, float& out_l, float& out_r) noexcept {
    const HSet& set = sets_[active_];
    if (block_pos_ == 0 && set.partitions > 0) block_step();

    ring_l_[ring_pos_] = in_l;
    ring_l_[ring_pos_ + kFft] = in_l;
    ring_r_[ring_pos_] = in_r;
    ring_r_[ring_pos_ + kFft] = in_r;

    // Input t - j sits at ring_pos_ + kFft - j; the reversed head lines up with the window that ends
    // at the sample just written, so tap 0 acts without delay. Leading zero taps are skipped.
    const std::size_t skip = (kBlock - set.head_length) / kLanes * kLanes;
    const std::size_t first = ring_pos_ + kFft + 1 - kBlock + skip;
    const float head_l = dot(&set.head_l[skip], &ring_l_[first], kBlock - skip);
    const float head_r = dot(&set.head_r[skip], &ring_r_[first], kBlock - skip);

    out_l = head_l + block_out_l_[block_pos_];
    out_r = head_r + block_out_r_[block_pos_];
    ring_pos_ = (ring_pos_ + 1) & (kFft - 1);
    block_pos_ = (block_pos_ + 1) & (kBlock - 1);
}

}  // namespace tessaphon
