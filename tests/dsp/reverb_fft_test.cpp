// FFT facility: unnormalised forward/inverse against a direct DFT, and plans made from many threads.
#include "dsp/reverb/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tessaphon {
namespace {

// One bin of the direct transform with exponent sign * 2 pi i j k / n.
std::complex<double> dft_bin(const FftBuffer& x, std::size_t n, std::size_t k, double sign) {
    std::complex<double> acc = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>((j * k) % n) / n;
        acc += std::complex<double>(x[j].real(), x[j].imag()) * std::polar(1.0, angle);
    }
    return acc;
}

class FftSize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FftSize, MatchesDirectTransformBothWays) {
    const std::size_t n = GetParam();
    FftPlan plan(n);
    FftBuffer buf(n), orig(n);
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i) orig[i] = buf[i] = cfloat(dist(rng), dist(rng));
    const double tol = 1e-5 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n) + 1);

    const std::size_t stride = n > 256 ? 13 : 1;  // a spread of bins keeps the direct sums cheap
    plan.forward(buf.data());
    for (std::size_t k = 0; k < n; k += stride) {
        const auto want = dft_bin(orig, n, k, -1.0);
        ASSERT_NEAR(buf[k].real(), want.real(), tol) << k;
        ASSERT_NEAR(buf[k].imag(), want.imag(), tol) << k;
    }
    for (std::size_t i = 0; i < n; ++i) buf[i] = orig[i];
    plan.inverse(buf.data());
    for (std::size_t k = 0; k < n; k += stride) {
        const auto want = dft_bin(orig, n, k, 1.0);
        ASSERT_NEAR(buf[k].real(), want.real(), tol) << k;
        ASSERT_NEAR(buf[k].imag(), want.imag(), tol) << k;
    }
    // Unnormalised: a round trip scales by n.
    plan.forward(buf.data());
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_NEAR(buf[i].real() / n, orig[i].real(), 1e-5) << i;
        ASSERT_NEAR(buf[i].imag() / n, orig[i].imag(), 1e-5) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftSize, ::testing::Values(2u, 16u, 256u, 2048u),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(FftPlan, PlansMadeConcurrentlyAllWork) {
    constexpr int kThreads = 6;
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ok] {
            const std::size_t n = std::size_t{32} << (t % 3);  // sizes shared between threads
            FftPlan plan(n);
            FftBuffer buf(n);
            buf[1] = cfloat(1.0f, 0.0f);  // a delayed impulse: |X[k]| = 1 for every k
            plan.forward(buf.data());
            int good = 1;
            for (std::size_t k = 0; k < n; ++k) good &= std::fabs(std::abs(buf[k]) - 1.0f) < 1e-5f;
            ok[t] = good;
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], 1) << "thread " << t;
}

}  // namespace
}  // namespace tessaphon
