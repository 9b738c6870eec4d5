// FFT plan cache and execution on FFTW (single precision, new-array execute).
#include "dsp/reverb/fft.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace tessaphon {

namespace {

struct PlanPair {
    std::size_t n;
    fftwf_plan forward;
    fftwf_plan inverse;
};

std::mutex& planner_mutex() {
    static std::mutex m;
    return m;
}

// Plans live as long as the process; every FftPlan of the same size shares them.
std::vector<PlanPair>& plan_cache() {
    static std::vector<PlanPair> cache;
    return cache;
}

fftwf_complex* as_fftw(cfloat* p) noexcept { return reinterpret_cast<fftwf_complex*>(p); }

}  // namespace

void FftBuffer::Free::operator()(cfloat* p) const noexcept { fftwf_free(p); }

FftBuffer::FftBuffer(std::size_t n) : size_(n) {
    void* raw = fftwf_malloc(sizeof(cfloat) * (n == 0 ? 1 : n));
    if (raw == nullptr) throw std::bad_alloc();
    std::memset(raw, 0, sizeof(cfloat) * (n == 0 ? 1 : n));
    data_.reset(static_cast<cfloat*>(raw));
}

FftPlan::FftPlan(std::size_t n) : n_(n), forward_(nullptr), inverse_(nullptr) {
    std::lock_guard<std::mutex> lock(planner_mutex());
    for (const PlanPair& p : plan_cache()) {
        if (p.n == n) {
            forward_ = p.forward;
            inverse_ = p.inverse;
            return;
        }
    }
    // Planned in place on scratch of the same alignment as every FftBuffer, so the plans can be
    // executed on any FftBuffer. FFTW_MEASURE overwrites the scratch while it times candidates.
    FftBuffer scratch(n);
    const int size = static_cast<int>(n);
    fftwf_plan f = fftwf_plan_dft_1d(size, as_fftw(scratch.data()), as_fftw(scratch.data()), FFTW_FORWARD,
                                     FFTW_MEASURE);
    fftwf_plan i = fftwf_plan_dft_1d(size, as_fftw(scratch.data()), as_fftw(scratch.data()), FFTW_BACKWARD,
                                     FFTW_MEASURE);
    if (f == nullptr || i == nullptr) throw std::bad_alloc();
    plan_cache().push_back({n, f, i});
    forward_ = f;
    inverse_ = i;
}

void FftPlan::forward(cfloat* data) const noexcept { fftwf_execute_dft(forward_, as_fftw(data), as_fftw(data)); }

void FftPlan::inverse(cfloat* data) const noexcept { fftwf_execute_dft(inverse_, as_fftw(data), as_fftw(data)); }

}  // namespace tessaphon
