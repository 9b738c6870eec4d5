// Zero-latency stereo convolution: 1024 direct head taps plus a uniformly partitioned FFT tail.
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/reverb/fft.h"

namespace tessaphon {

// One prepared impulse response. Spectra are split into real and imaginary arrays, one row of
// kStride floats per partition, so the multiply-accumulate runs over plain float arrays.
struct HSet {
    std::vector<float> head_l, head_r;  // kBlock taps each, stored reversed: [kBlock - 1 - j] is tap j
    std::vector<float> re_l, im_l, re_r, im_r;
    std::size_t head_length = 0;
    std::size_t partitions = 0;
};

class ConvCore {
public:
    static constexpr std::size_t kBlock = 1024;
    static constexpr std::size_t kFft = 2 * kBlock;
    static constexpr std::size_t kBins = kBlock + 1;
    static constexpr std::size_t kStride = 1032;  // kBins rounded up to whole SIMD vectors

    // Allocates everything for up to max_partitions tail partitions; never on the audio thread.
    explicit ConvCore(std::size_t max_partitions);

    // Prepare scale * ir (n samples per channel) in the inactive set, make it active and clear the
    // convolution history, so the previous tail stops at once. Allocation-free.
    void load(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept;
    // The two halves of load. prepare fills the inactive set with its own transform and scratch,
    // so it may run on another thread while the audio thread keeps processing (never two
    // prepares at once, and never while activate runs). activate (audio thread) swaps the sets
    // and forgets the history in constant time: rows written before it are simply never read.
    void prepare(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept;
    void activate() noexcept;

    // audio thread: one stereo sample in, the convolved sample out, with no latency.
    void process(float in_l, float in_r, float& out_l, float& out_r) noexcept;
    // Forget every past input, so nothing of it sounds again; the IR stays. Allocation-free.
    void clear_history() noexcept;

    std::size_t max_partitions() const noexcept { return max_partitions_; }
    std::size_t head_length() const noexcept { return sets_[active_].head_length; }
    std::size_t partitions() const noexcept { return sets_[active_].partitions; }
    std::size_t blocks_processed() const noexcept { return block_count_; }
    // Tap j of the active head (already scaled).
    float head_tap(bool right, std::size_t j) const noexcept {
        const auto& h = right ? sets_[active_].head_r : sets_[active_].head_l;
        return h[kBlock - 1 - j];
    }

private:
    void block_step() noexcept;
    // Two real spectra from one complex transform held in work_.
    static void split_into(const FftBuffer& work, float* re_l, float* im_l, float* re_r, float* im_r) noexcept;

    FftPlan fft_;
    FftBuffer work_;
    FftPlan prep_fft_;  // prepare's own transform and scratch
    FftBuffer prep_work_;
    HSet sets_[2];
    std::size_t active_ = 0;
    std::size_t max_partitions_;
    // Input spectra of the last max_partitions_ blocks, a ring of rows.
    std::vector<float> hist_re_l_, hist_im_l_, hist_re_r_, hist_im_r_;
    std::vector<float> acc_re_l_, acc_im_l_, acc_re_r_, acc_im_r_;
    // The last kFft inputs, written twice (at pos and pos + kFft) so any window is contiguous.
    std::vector<float> ring_l_, ring_r_;
    std::vector<float> block_out_l_, block_out_r_;
    std::size_t ring_pos_ = 0;
    std::size_t block_pos_ = 0;
    std::size_t block_count_ = 0;
    std::size_t valid_rows_ = 0;  // history rows written since the last activate or clear
};

}  // namespace tessaphon
