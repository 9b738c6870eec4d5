// Frequency-domain delay line of one block size: input spectra kept as a ring of rows, multiplied
// with the IR partitions' spectra and summed, one inverse transform per block.
#include "dsp/reverb/fdl_stage.h"

#include <algorithm>

#include "dsp/reverb/simd_clones.h"

namespace tessaphon {

namespace {

constexpr std::size_t kBins = 16;   // bins summed in registers over many partitions at a time
constexpr std::size_t kGroup = 8;   // partitions per pass over the accumulator

// acc += sum over r < rows of a[r] * b[r], over split complex rows of n values (a multiple of
// kBins): each accumulator bin is loaded and stored once per pass, not once per partition.
TESSAPHON_SIMD_CLONES
void mac_rows(float* __restrict acc_re, float* __restrict acc_im, const float* const* a_re, const float* const* a_im,
              const float* const* b_re, const float* const* b_im, std::size_t rows, std::size_t n) noexcept {
    for (std::size_t k0 = 0; k0 < n; k0 += kBins) {
        float re[kBins], im[kBins];
        for (std::size_t k = 0; k < kBins; ++k) {
            re[k] = acc_re[k0 + k];
            im[k] = acc_im[k0 + k];
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const float* __restrict ar = a_re[r] + k0;
            const float* __restrict ai = a_im[r] + k0;
            const float* __restrict br = b_re[r] + k0;
            const float* __restrict bi = b_im[r] + k0;
            for (std::size_t k = 0; k < kBins; ++k) {
                re[k] += ar[k] * br[k] - ai[k] * bi[k];
                im[k] += ar[k] * bi[k] + ai[k] * br[k];
            }
        }
        for (std::size_t k = 0; k < kBins; ++k) {
            acc_re[k0 + k] = re[k];
            acc_im[k0 + k] = im[k];
        }
    }
}

// Two real spectra from one complex transform of (left + i right):
// with Z' = conj(Z[(N - k) mod N]), left = (Z + Z') / 2, right = (Z - Z') / 2i.
void split(const cfloat* z, std::size_t fft_size, std::size_t bins, float* re_l, float* im_l, float* re_r,
           float* im_r) noexcept {
    for (std::size_t k = 0; k < bins; ++k) {
        const cfloat a = z[k];
        const cfloat b = z[(fft_size - k) & (fft_size - 1)];
        re_l[k] = 0.5f * (a.real() + b.real());
        im_l[k] = 0.5f * (a.imag() - b.imag());
        re_r[k] = 0.5f * (a.imag() + b.imag());
        im_r[k] = 0.5f * (b.real() - a.real());
    }
}

}  // namespace

FdlStage::FdlStage(std::size_t block, std::size_t offset, std::size_t max_partitions)
    : block_(block),
      offset_(offset),
      fft_size_(2 * block),
      ring_size_(2 * fft_size_),
      bins_(block + 1),
      stride_((block + 1 + kBins - 1) / kBins * kBins),
      max_partitions_(std::max<std::size_t>(max_partitions, 1)),
      slices_(offset >= 2 * block ? block / kTick : 1),
      input_slice_(slices_ >= 16 ? 1 : 0),
      store_slice_(slices_ >= 16 ? 2 : 0),
      merge_slice_(slices_ >= 16 ? slices_ - 3 : slices_ - 1),
      output_slice_(slices_ >= 16 ? slices_ - 2 : slices_ - 1),
      mac_first_(slices_ >= 3 ? store_slice_ + 1 : 0),
      mac_slices_(slices_ >= 3 ? merge_slice_ - store_slice_ - 1 : slices_),
      fft_(2 * block),
      work_(2 * block),
      spectrum_(2 * block) {
    const std::size_t rows = max_partitions_ * stride_;
    for (Set& set : sets_) {
        set.re_l.assign(rows, 0.0f);
        set.im_l.assign(rows, 0.0f);
        set.re_r.assign(rows, 0.0f);
        set.im_r.assign(rows, 0.0f);
    }
    hist_re_l_.assign(rows, 0.0f);
    hist_im_l_.assign(rows, 0.0f);
    hist_re_r_.assign(rows, 0.0f);
    hist_im_r_.assign(rows, 0.0f);
    acc_re_l_.assign(stride_, 0.0f);
    acc_im_l_.assign(stride_, 0.0f);
    acc_re_r_.assign(stride_, 0.0f);
    acc_im_r_.assign(stride_, 0.0f);
    ring_l_.assign(2 * ring_size_, 0.0f);
    ring_r_.assign(2 * ring_size_, 0.0f);
    play_l_.assign(block_, 0.0f);
    play_r_.assign(block_, 0.0f);
    next_l_.assign(block_, 0.0f);
    next_r_.assign(block_, 0.0f);
}

void FdlStage::prepare(std::size_t set_index, const float* ir_l, const float* ir_r, std::size_t n, float scale,
                       FftPlan& plan, FftBuffer& work) noexcept {
    Set& set = sets_[set_index & 1];
    set.partitions = n <= offset_ ? 0 : std::min((n - offset_ + block_ - 1) / block_, max_partitions_);
    // Partition p holds IR samples offset + p block .. offset + (p + 1) block - 1, zero-padded.
    for (std::size_t p = 0; p < set.partitions; ++p) {
        const std::size_t base = offset_ + p * block_;
        for (std::size_t j = 0; j < block_; ++j) {
            const std::size_t i = base + j;
            work[j] = i < n ? cfloat(scale * ir_l[i], scale * ir_r[i]) : cfloat(0.0f, 0.0f);
        }
        std::fill(work.data() + block_, work.data() + fft_size_, cfloat(0.0f, 0.0f));
        plan.forward(work.data());
        const std::size_t row = p * stride_;
        split(work.data(), fft_size_, bins_, &set.re_l[row], &set.im_l[row], &set.re_r[row], &set.im_r[row]);
    }
}

void FdlStage::activate(std::size_t set) noexcept {
    active_ = set & 1;
    clear_history();
}

void FdlStage::clear_history() noexcept {
    rows_ = 0;
    live_ = 0;
    sounding_ = false;
    // With the ring restarting at position 0, the first two input transforms read inputs from
    // before the clear only at positions ring_size_ - fft_size_ .. ring_size_ of the first copy;
    // everything else they read is written first. The play buffers are overwritten before they
    // sound (sounding_). So a clear costs a quarter of the ring, not all the buffers.
    std::fill_n(&ring_l_[ring_size_ - fft_size_], fft_size_, 0.0f);
    std::fill_n(&ring_r_[ring_size_ - fft_size_], fft_size_, 0.0f);
    ring_pos_ = 0;
    pos_ = 0;
}

void FdlStage::transform_input(std::size_t slice) noexcept {
    // The fft_size_ inputs up to the block boundary `slice` slices ago, oldest first: left in the
    // real part, right in the imaginary part.
    const std::size_t start = (ring_pos_ + ring_size_ - fft_size_ - slice * kTick) & (ring_size_ - 1);
    const float* in_l = &ring_l_[start];
    const float* in_r = &ring_r_[start];
    for (std::size_t i = 0; i < fft_size_; ++i) work_[i] = cfloat(in_l[i], in_r[i]);
    fft_.forward(work_.data(), spectrum_.data());
}

void FdlStage::store_input() noexcept {
    newest_row_ = rows_ == 0 ? 0 : (newest_row_ + 1) % max_partitions_;
    const std::size_t row = newest_row_ * stride_;
    split(spectrum_.data(), fft_size_, bins_, &hist_re_l_[row], &hist_im_l_[row], &hist_re_r_[row],
          &hist_im_r_[row]);
    rows_ = std::min(rows_ + 1, max_partitions_);
    // Rows from before the last clear count as silence.
    live_ = std::min(sets_[active_].partitions, rows_);
    std::fill(acc_re_l_.begin(), acc_re_l_.end(), 0.0f);
    std::fill(acc_im_l_.begin(), acc_im_l_.end(), 0.0f);
    std::fill(acc_re_r_.begin(), acc_re_r_.end(), 0.0f);
    std::fill(acc_im_r_.begin(), acc_im_r_.end(), 0.0f);
}

void FdlStage::accumulate(std::size_t from, std::size_t to) noexcept {
    const Set& set = sets_[active_];
    const std::size_t m = max_partitions_;
    // Partition p meets the input spectrum from p blocks ago. Rows past bins_ are zero padding.
    for (std::size_t p0 = from; p0 < to; p0 += kGroup) {
        const std::size_t rows = std::min(kGroup, to - p0);
        const float *h_re_l[kGroup], *h_im_l[kGroup], *h_re_r[kGroup], *h_im_r[kGroup];
        const float *s_re_l[kGroup], *s_im_l[kGroup], *s_re_r[kGroup], *s_im_r[kGroup];
        for (std::size_t r = 0; r < rows; ++r) {
            const std::size_t p = p0 + r;
            const std::size_t h = ((newest_row_ + m - p) % m) * stride_;
            const std::size_t s = p * stride_;
            h_re_l[r] = &hist_re_l_[h];
            h_im_l[r] = &hist_im_l_[h];
            h_re_r[r] = &hist_re_r_[h];
            h_im_r[r] = &hist_im_r_[h];
            s_re_l[r] = &set.re_l[s];
            s_im_l[r] = &set.im_l[s];
            s_re_r[r] = &set.re_r[s];
            s_im_r[r] = &set.im_r[s];
        }
        mac_rows(acc_re_l_.data(), acc_im_l_.data(), h_re_l, h_im_l, s_re_l, s_im_l, rows, stride_);
        mac_rows(acc_re_r_.data(), acc_im_r_.data(), h_re_r, h_im_r, s_re_r, s_im_r, rows, stride_);
    }
}

void FdlStage::merge_output() noexcept {
    // One inverse transform for both channels: accL + i accR, with the Hermitian upper half.
    for (std::size_t k = 0; k < bins_; ++k)
        work_[k] = cfloat(acc_re_l_[k] - acc_im_r_[k], acc_im_l_[k] + acc_re_r_[k]);
    for (std::size_t k = bins_; k < fft_size_; ++k) {
        const std::size_t q = fft_size_ - k;
        work_[k] = cfloat(acc_re_l_[q] + acc_im_r_[q], acc_re_r_[q] - acc_im_l_[q]);
    }
}

void FdlStage::transform_output(float* out_l, float* out_r) noexcept {
    fft_.inverse(work_.data(), spectrum_.data());
    // Overlap-save: the first half is circular wrap-around and is discarded.
    const float norm = 1.0f / static_cast<float>(fft_size_);
    for (std::size_t j = 0; j < block_; ++j) {
        out_l[j] = spectrum_[block_ + j].real() * norm;
        out_r[j] = spectrum_[block_ + j].imag() * norm;
    }
}

void FdlStage::tick(std::size_t slice) noexcept {
    if (offset_ < 2 * block_) {
        // No slack: the block about to play needs every partition now.
        transform_input(0);
        store_input();
        accumulate(0, live_);
        merge_output();
        transform_output(play_l_.data(), play_r_.data());
        sounding_ = true;
        return;
    }
    if (slice == 0) {
        // What was computed over the last block plays now (if that block came after the last
        // clear, which stored a row); this block computes the next one.
        play_l_.swap(next_l_);
        play_r_.swap(next_r_);
        sounding_ = rows_ > 0;
    }
    if (slice == input_slice_) transform_input(slice);
    if (slice == store_slice_) store_input();
    if (slice >= mac_first_ && slice < mac_first_ + mac_slices_) {
        const std::size_t k = slice - mac_first_;
        accumulate(live_ * k / mac_slices_, live_ * (k + 1) / mac_slices_);
    }
    if (slice == merge_slice_) merge_output();
    if (slice == output_slice_) transform_output(next_l_.data(), next_r_.data());
}

void FdlStage::process(float in_l, float in_r, float& out_l, float& out_r) noexcept {
    process_block(&in_l, &in_r, &out_l, &out_r, 1);
}

void FdlStage::process_block(const float* in_l, const float* in_r, float* out_l, float* out_r,
                             std::size_t n) noexcept {
    std::size_t done = 0;
    while (done < n) {
        if (pos_ % kTick == 0 && pos_ / kTick < slices_ && sets_[active_].partitions > 0) tick(pos_ / kTick);
        // Up to the next slice boundary; ring_pos_ and pos_ move in step, and both wrap at whole
        // multiples of kTick, so the run never wraps either.
        const std::size_t m = std::min(n - done, kTick - pos_ % kTick);
        std::copy_n(in_l + done, m, &ring_l_[ring_pos_]);
        std::copy_n(in_l + done, m, &ring_l_[ring_pos_ + ring_size_]);
        std::copy_n(in_r + done, m, &ring_r_[ring_pos_]);
        std::copy_n(in_r + done, m, &ring_r_[ring_pos_ + ring_size_]);
        if (sounding_) {
            const float* play_l = &play_l_[pos_];
            const float* play_r = &play_r_[pos_];
            for (std::size_t i = 0; i < m; ++i) {
                out_l[done + i] += play_l[i];
                out_r[done + i] += play_r[i];
            }
        }
        ring_pos_ = (ring_pos_ + m) & (ring_size_ - 1);
        pos_ = (pos_ + m) & (block_ - 1);
        done += m;
    }
}

}  // namespace tessaphon
