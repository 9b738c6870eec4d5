// FFT plan cache and execution on FFTW (single precision, new-array execute).
#include "dsp/reverb/fft.h"

#include <fftw3.h>

#include <cstring>
#include <new>
#include <vector>

namespace tessaphon {

namespace {

struct PlanPair {
    std::size_t n;
    fftwf_plan forward;
    fftwf_plan inverse;
};

// Plans live as long as the process; every FftPlan of the same size shares them.
std::vector<PlanPair>& plan_cache() {
    static std::vector<PlanPair> cache;
    return cache;
}

fftwf_complex* as_fftw(cfloat* p) noexcept { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

std::mutex& fft_planner_mutex() noexcept {
    static std::mutex m;
    return m;
}

void FftBuffer::Free::operator()(cfloat* p) const noexcept { fftwf_free(p); }

FftBuffer::FftBuffer(std::size_t n) : size_(n) {
    void* raw = fftwf_malloc(sizeof(cfloat) * (n == 0 ? 1 : n));
    if (raw == nullptr) throw std::bad_alloc();
    std::memset(raw, 0, sizeof(cfloat) * (n == 0 ? 1 : n));
    data_.reset(static_cast<cfloat*>(raw));
}

FftPlan::FftPlan(std::size_t n) : n_(n), forward_(nullptr), inverse_(nullptr), scratch_(n) {
    std::lock_guard<std::mutex> lock(fft_planner_mutex());
    for (const PlanPair& p : plan_cache()) {
        if (p.n == n) {
            forward_ = p.forward;
            inverse_ = p.inverse;
            return;
        }
    }
    // Planned out of place on arrays of the same alignment as every FftBuffer, so the plans can be
    // executed on any pair of FftBuffers. In-place plans would allocate a buffer inside FFTW on every
    // execution, which the audio thread must not do. Estimated rather than measured plans: at this
    // size they run as fast, planning is instant, and every run computes bit-identical results.
    FftBuffer in(n);
    FftBuffer out(n);
    const int size = static_cast<int>(n);
    fftwf_plan f = fftwf_plan_dft_1d(size, as_fftw(in.data()), as_fftw(out.data()), FFTW_FORWARD, FFTW_ESTIMATE);
    fftwf_plan i = fftwf_plan_dft_1d(size, as_fftw(in.data()), as_fftw(out.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    if (f == nullptr || i == nullptr) throw std::bad_alloc();
    plan_cache().push_back({n, f, i});
    forward_ = f;
    inverse_ = i;
}

void FftPlan::run(fftwf_plan_s* plan, cfloat* data) noexcept {
    fftwf_execute_dft(plan, as_fftw(data), as_fftw(scratch_.data()));
    std::memcpy(static_cast<void*>(data), scratch_.data(), sizeof(cfloat) * n_);
}

void FftPlan::forward(cfloat* data) noexcept { run(forward_, data); }

// The plans were made out of place without FFTW_DESTROY_INPUT, so execution leaves `in` intact.
void FftPlan::forward(const cfloat* in, cfloat* out) noexcept {
    fftwf_execute_dft(forward_, as_fftw(const_cast<cfloat*>(in)), as_fftw(out));
}

void FftPlan::inverse(const cfloat* in, cfloat* out) noexcept {
    fftwf_execute_dft(inverse_, as_fftw(const_cast<cfloat*>(in)), as_fftw(out));
}

void FftPlan::inverse(cfloat* data) noexcept { run(inverse_, data); }

}  // namespace tessaphon
