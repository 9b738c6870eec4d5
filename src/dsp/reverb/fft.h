// In-place complex FFT of a power-of-two size on shared, process-wide plans (single precision).
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>

struct fftwf_plan_s;

namespace tessaphon {

using cfloat = std::complex<float>;

// Storage from the FFT library's allocator: the shared plans need SIMD-aligned arrays.
class FftBuffer {
public:
    explicit FftBuffer(std::size_t n);  // zeroed; never on the audio thread
    cfloat* data() noexcept { return data_.get(); }
    const cfloat* data() const noexcept { return data_.get(); }
    std::size_t size() const noexcept { return size_; }
    cfloat& operator[](std::size_t i) noexcept { return data_[i]; }
    const cfloat& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    struct Free {
        void operator()(cfloat* p) const noexcept;
    };
    std::unique_ptr<cfloat[], Free> data_;
    std::size_t size_;
};

// The one lock around every FFTW planner call in the process (planning is not thread-safe).
// Code that plans with FFTW directly instead of through FftPlan must hold it too.
std::mutex& fft_planner_mutex() noexcept;

// Forward (e^-i) and inverse (e^+i) unnormalised transforms. Plans are made once per size for the
// whole process under one mutex (planning is not thread-safe) and then only executed, which is.
class FftPlan {
public:
    explicit FftPlan(std::size_t n);  // may plan and lock; never on the audio thread
    std::size_t size() const noexcept { return n_; }
    // audio thread: in place on an FftBuffer of at least size() values (through this plan's own
    // scratch, so FFTW never needs a buffer of its own during execution).
    void forward(cfloat* data) noexcept;
    void inverse(cfloat* data) noexcept;
    // audio thread: out of place, between two distinct FftBuffers (in is left as it was).
    void forward(const cfloat* in, cfloat* out) noexcept;
    void inverse(const cfloat* in, cfloat* out) noexcept;

private:
    void run(fftwf_plan_s* plan, cfloat* data) noexcept;

    std::size_t n_;
    fftwf_plan_s* forward_;
    fftwf_plan_s* inverse_;
    FftBuffer scratch_;
};

}  // namespace tessaphon
