// Zero-latency stereo convolution, non-uniformly partitioned: 128 direct taps, then frequency-domain
// stages of 128-, 1024- and 8192-sample blocks whose work is spread evenly over the callbacks.
#pragma once

#include <cstddef>
#include <vector>

#include "dsp/reverb/fdl_stage.h"
#include "dsp/reverb/fft.h"

namespace tessaphon {

class ConvCore {
public:
    static constexpr std::size_t kBlock = 1024;  // unit of partitions(): the IR beyond its first kBlock taps
    static constexpr std::size_t kDirect = 128;  // taps convolved directly, without a transform
    // Stage layout: blocks of 128 from lag 128 (due at each boundary), of 1024 from lag 2048 and of
    // 8192 from lag 16384 (each with one block of slack, so its work is spread over the next block).
    static constexpr std::size_t kSmall = 128, kSmallEnd = 2048;
    static constexpr std::size_t kMid = 1024, kMidEnd = 16384;
    static constexpr std::size_t kLarge = 8192;

    // Allocates everything for an IR of up to kBlock (1 + max_partitions) samples; never on the
    // audio thread.
    explicit ConvCore(std::size_t max_partitions);

    // Prepare scale * ir (n samples per channel) in the inactive set, make it active and clear the
    // convolution history, so the previous tail stops at once. Allocation-free.
    void load(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept;
    // The two halves of load. prepare fills the inactive set with its own transforms and scratch,
    // so it may run on another thread while the audio thread keeps processing (never two
    // prepares at once, and never while activate runs). activate (audio thread) swaps the sets
    // and forgets the history in constant time.
    void prepare(const float* ir_l, const float* ir_r, std::size_t n, float scale) noexcept;
    void activate() noexcept;

    // audio thread: one stereo sample in, the convolved sample out, with no latency.
    void process(float in_l, float in_r, float& out_l, float& out_r) noexcept;
    // audio thread: n stereo samples in, the convolved samples out (the same as n calls of process).
    void process_block(const float* in_l, const float* in_r, float* out_l, float* out_r, std::size_t n) noexcept;
    // Forget every past input, so nothing of it sounds again; the IR stays. Allocation-free.
    void clear_history() noexcept;

    std::size_t max_partitions() const noexcept { return max_partitions_; }
    // Taps within the first kBlock (all convolved without a kBlock-sample block of work).
    std::size_t head_length() const noexcept { return sets_[active_].head_length; }
    // The IR beyond its first kBlock taps, in kBlock-sample partitions.
    std::size_t partitions() const noexcept { return sets_[active_].partitions; }
    // kBlock-sample periods processed since the last clear while the IR reaches beyond kBlock.
    std::size_t blocks_processed() const noexcept { return block_count_; }
    // Tap j < kBlock of the active IR (already scaled).
    float head_tap(bool right, std::size_t j) const noexcept {
        return (right ? sets_[active_].head_r : sets_[active_].head_l)[j];
    }

private:
    struct Head {
        std::vector<float> head_l, head_r;      // first kBlock taps
        std::size_t head_length = 0;
        std::size_t partitions = 0;
    };

    std::size_t max_partitions_;
    FdlStage small_, mid_, large_;
    // prepare's own transforms and scratch, one per stage size.
    FftPlan prep_small_, prep_mid_, prep_large_;
    FftBuffer work_small_, work_mid_, work_large_;
    Head sets_[2];
    std::size_t active_ = 0;
    // Inputs for the direct taps: kDirect before the current kTick-sample slice, then the slice so
    // far (shifted down at each slice start), then zero padding for whole-vector reads.
    std::vector<float> line_l_, line_r_;
    std::size_t block_pos_ = 0;
    std::size_t block_count_ = 0;
};

}  // namespace tessaphon
