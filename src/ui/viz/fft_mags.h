// Magnitude spectrum of the newest scope samples for the spectrum view (window thread).
#pragma once

#include <span>

namespace tessaphon::ui {

inline constexpr std::size_t kFftMax = 2048;

// N = the largest power of two not above min(samples, 2048); the last N samples
// times a periodic Blackman window go through a forward FFT and out[k] = |X[k]| / N
// for k < N/2; every other entry of out is 0 (all of it when N <= 1). The FFT plan
// of each size is made once per thread and reused.
void fft_mags(std::span<const float> samples, std::span<float> out);

}  // namespace tessaphon::ui
