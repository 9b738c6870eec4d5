// fft_mags: periodic Blackman window and a real FFT with plans cached per size.
#include "ui/viz/fft_mags.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace tessaphon::ui {
namespace {

// One size's buffers, window and plan; planning is slow and not thread-safe, so
// each thread keeps its own and plans once.
struct FftPlan {
    explicit FftPlan(std::size_t n) : n(n), window(n) {
        in = fftwf_alloc_real(n);
        // A real-input transform of n samples has n/2 + 1 distinct bins, hence the shorter output
        // buffer.
        out = fftwf_alloc_complex(n / 2 + 1);
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n rather than n - 1 makes the window periodic: for n = 4 the weights are
            // 0, 0.34, 1, 0.34.
            const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
            window[i] = static_cast<float>(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
        }
    }
    ~FftPlan() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
    }
    // The plan is bound to this object's own buffers and the destructor frees all three, so a copy
    // would free them twice.
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    std::size_t n;
    std::vector<float> window;
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

FftPlan& plan_for(std::size_t n) {
    thread_local std::array<std::unique_ptr<FftPlan>, 12> plans;  // sizes 2^0 .. 2^11
    // The exponent is the slot: 2048 has 11 trailing zeros and takes the last one. n must be a
    // nonzero power of two up to 2048, which fft_mags ensures.
    auto& slot = plans[static_cast<std::size_t>(std::countr_zero(n))];
    if (!slot) slot = std::make_unique<FftPlan>(n);
    return *slot;
}

}  // namespace

void fft_mags(std::span<const float> samples, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    // With 1500 samples n becomes 1024, and the transform reads from index 476 on.
    const std::size_t n = std::bit_floor(std::min(samples.size(), kFftMax));
    if (n <= 1) return;
    FftPlan& p = plan_for(n);
    const float* last = samples.data() + (samples.size() - n);
    for (std::size_t i = 0; i < n; ++i) p.in[i] = last[i] * p.window[i];
    fftwf_execute(p.plan);
    // Stops short of bin n/2, the Nyquist bin, even when out has room for it.
    const std::size_t bins = std::min(n / 2, out.size());
    const float inv_n = 1.0f / static_cast<float>(n);
    for (std::size_t k = 0; k < bins; ++k) out[k] = std::hypot(p.out[k][0], p.out[k][1]) * inv_n;
}

}  // namespace tessaphon::ui
