// One stage of the non-uniformly partitioned convolution: the impulse response from `offset` on,
// cut into partitions of `block` samples and convolved by overlap-save with 2 * block transforms
// (left and right travel as the real and imaginary parts of one complex transform).
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/reverb/fft.h"

namespace tessaphon {

class FdlStage {
public:
    static constexpr std::size_t kTick = 128;  // samples between two slices of a block's work

    // block: a power of two, at least kTick. offset: block (the whole block's work is due at its
    // boundary) or 2 * block (one block of slack: the work is spread evenly over the next block,
    // one slice every kTick samples; with 16 slices or more the transforms and the steps next to
    // them get slices of their own, clear of the ones a stage of an eighth the size transforms in).
    // Allocates for max_partitions partitions and two prepared sets; never on the audio thread.
    FdlStage(std::size_t block, std::size_t offset, std::size_t max_partitions);

    // Fill set 0 or 1 from scale * ir (n samples per channel): the partitions that cover
    // [offset, n), as many as fit. Touches only that set and the given transform and buffer (of
    // 2 * block), so it may run on another thread while the other set plays.
    void prepare(std::size_t set, const float* ir_l, const float* ir_r, std::size_t n, float scale, FftPlan& plan,
                 FftBuffer& work) noexcept;
    // audio thread: play `set` from now on, with no memory of earlier input.
    void activate(std::size_t set) noexcept;
    // audio thread: forget every earlier input in constant time (old history rows are never read).
    void clear_history() noexcept;

    // audio thread: this stage's share of the output for the next sample; then that sample's input.
    void process(float in_l, float in_r, float& out_l, float& out_r) noexcept;
    // audio thread: the same for n samples, the stage's share added into out_l and out_r.
    void process_block(const float* in_l, const float* in_r, float* out_l, float* out_r, std::size_t n) noexcept;

    std::size_t block() const noexcept { return block_; }
    std::size_t offset() const noexcept { return offset_; }
    std::size_t max_partitions() const noexcept { return max_partitions_; }
    std::size_t partitions() const noexcept { return sets_[active_].partitions; }

private:
    struct Set {
        std::vector<float> re_l, im_l, re_r, im_r;  // one row of stride_ floats per partition
        std::size_t partitions = 0;
    };

    void tick(std::size_t slice) noexcept;
    // The block's work in steps (with slack and 16 slices or more, each step in a slice of its own):
    // input transform, its spectrum into the history, the multiply-adds, the output spectrum, the
    // output transform.
    void transform_input(std::size_t slice) noexcept;
    void store_input() noexcept;
    void accumulate(std::size_t from, std::size_t to) noexcept;
    void merge_output() noexcept;
    void transform_output(float* out_l, float* out_r) noexcept;

    std::size_t block_, offset_, fft_size_, ring_size_, bins_, stride_, max_partitions_, slices_;
    // Slices (with slack) of the steps of a block's work, and the run of slices that multiplies.
    std::size_t input_slice_, store_slice_, merge_slice_, output_slice_, mac_first_, mac_slices_;
    FftPlan fft_;
    FftBuffer work_, spectrum_;
    Set sets_[2];
    std::size_t active_ = 0;
    // Input spectra of the last max_partitions_ blocks, a ring of rows.
    std::vector<float> hist_re_l_, hist_im_l_, hist_re_r_, hist_im_r_;
    std::vector<float> acc_re_l_, acc_im_l_, acc_re_r_, acc_im_r_;
    // The last ring_size_ inputs, written twice (at pos and pos + ring_size_) so any window is
    // contiguous; twice the transform, as the input transform may run a slice after its boundary.
    std::vector<float> ring_l_, ring_r_;
    // Output being played, and (with slack) the next block's output being computed.
    std::vector<float> play_l_, play_r_, next_l_, next_r_;
    std::size_t ring_pos_ = 0;
    std::size_t pos_ = 0;          // sample within the current block
    std::size_t rows_ = 0;         // history rows written since the last clear (up to max_partitions_)
    std::size_t newest_row_ = 0;
    std::size_t live_ = 0;         // partitions taking part in the current block's work
    bool sounding_ = false;        // play_ holds output computed since the last clear
};

}  // namespace tessaphon
