// The finishing kernels (every instruction set this processor runs) against the same work done
// frame by frame: sub, AM gain, one or two filter stages ticked per frame, amplitude.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "dsp/svf.h"
#include "dsp/voice/simd_level.h"
#include "dsp/voice/voice_finish.h"
#include "dsp/voice/wave.h"

namespace tessaphon {
namespace {

using namespace voice_detail;

// Runs every finishing kernel the processor supports and a plain frame-by-frame reference over the
// same generated input, and requires both to agree to rounding in output, sub phase and filter
// state. Each case picks the filter, the channel layout, the sub level and the chunk length. Two
// sets of four filters get equal settings: one is ticked per frame, the other lends its state to
// the kernel as pairs of doubles and takes it back afterwards. Phase and filter state carry over
// between chunks, so a wrong value left behind also spoils the next chunk.
struct FinishCase {
    const char* name;
    BiquadKind kind;
    double cutoff;
    double q;
    bool two_stages;
    bool stereo;
    double sub;
    std::size_t frames;  // per chunk (not always a whole number of filter blocks)
};

class FinishKernelMatches : public ::testing::TestWithParam<FinishCase> {};

// Three chunks in a row from a busy input: the block filter's output and the state it leaves
// behind agree with per-frame ticks to rounding, for every kernel.
TEST_P(FinishKernelMatches, PerFrameTicks) {
    const FinishCase& c = GetParam();
    constexpr double kSr = 48000.0;
    // The baseline kernel is always tested. The wider ones are added only when the processor
    // reports their level, since calling them elsewhere would hit illegal instructions; an AVX-512
    // machine therefore runs all three.
    std::vector<std::pair<SimdLevel, FinishKernel>> kernels{{SimdLevel::baseline, finish_chunk_baseline}};
    if (simd_supported() >= SimdLevel::avx2) kernels.emplace_back(SimdLevel::avx2, finish_chunk_avx2);
    if (simd_supported() >= SimdLevel::avx512) kernels.emplace_back(SimdLevel::avx512, finish_chunk_avx512);

    for (const auto& [level, kernel] : kernels) {
        std::vector<Svf> ref(4, Svf(kSr, BiquadKind::lowpass));
        std::vector<Svf> got(4, Svf(kSr, BiquadKind::lowpass));
        // Filters 0 and 1 are the left and right of the first stage, 2 and 3 those of the second.
        // The second stage is always a lowpass at 1.3 times the case's cutoff, so mixing up the
        // two designs changes the output.
        for (std::size_t s = 0; s < 4; ++s) {
            const BiquadKind kind = s < 2 ? c.kind : BiquadKind::lowpass;
            ref[s].set(kind, s < 2 ? c.cutoff : c.cutoff * 1.3, s < 2 ? c.q : -5.3);
            got[s].set(kind, s < 2 ? c.cutoff : c.cutoff * 1.3, s < 2 ? c.q : -5.3);
        }
        FilterBlock stage1, stage2;
        // One design serves both channels, because left and right share their settings. Nothing
        // changes the settings later, so designing once before the chunks is enough.
        design_filter_block(got[0], stage1);
        design_filter_block(got[2], stage2);
        double ref_sub = 0.1, got_sub = 0.1;
        for (int chunk = 0; chunk < 3; ++chunk) {
            const std::size_t n = c.frames;
            std::vector<double> sum_l(n), sum_r(n), gain(n), amp(n), cycles(n + 1, 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(chunk * 128 + static_cast<int>(i));
                sum_l[i] = std::sin(t * 0.37) + 0.5 * std::sin(t * 2.1);
                sum_r[i] = c.stereo ? std::cos(t * 0.23) - 0.3 * std::sin(t * 1.7) : sum_l[i];
                gain[i] = 0.8 + 0.2 * std::sin(t * 0.01);
                amp[i] = 0.5 + 0.001 * static_cast<double>(i);
                // Entry i is the phase travelled before frame i, and the extra last entry is the
                // whole chunk's advance. At t = 0 the step is 220 / 48000, about 0.00458 cycles.
                cycles[i + 1] = cycles[i] + (220.0 + t * 0.01) / kSr;
            }
            // The buffers start non-zero, with opposite signs, because the kernel must add to what
            // is there; overwriting or swapping channels would miss by at least 0.25.
            std::vector<float> ref_l(n, 0.25f), ref_r(n, -0.25f), got_l(n, 0.25f), got_r(n, -0.25f);
            for (std::size_t i = 0; i < n; ++i) {
                // Half the carrier's cycles puts the sub an octave down. It joins before the AM
                // gain, so the gain scales it too.
                const double s = c.sub * sin_cycles(ref_sub + 0.5 * cycles[i]);
                double l = ref[0].tick_flush((sum_l[i] + s) * gain[i]);
                double r = c.stereo ? ref[1].tick_flush((sum_r[i] + s) * gain[i]) : l;
                if (c.two_stages) {
                    l = ref[2].tick_flush(l);
                    r = c.stereo ? ref[3].tick_flush(r) : l;
                }
                ref_l[i] += static_cast<float>(amp[i] * l);
                ref_r[i] += static_cast<float>(amp[i] * r);
            }
            // Without a sub the phase must stay at 0.1, and the check on got_sub holds the kernel
            // to that.
            if (c.sub > 0.0) ref_sub = frac(ref_sub + 0.5 * cycles[n]);

            std::vector<std::vector<double>> state(4);
            for (std::size_t s = 0; s < 4; ++s) state[s] = {got[s].state1(), got[s].state2()};
            FinishJob job;
            job.n = n;
            job.sum_l = sum_l.data();
            job.sum_r = sum_r.data();
            job.stereo = c.stereo;
            job.sub = c.sub;
            job.sub_phase = &got_sub;
            job.cycles = cycles.data();
            job.am_gain = gain.data();
            job.amp = amp.data();
            job.stage1 = &stage1;
            job.stage2 = c.two_stages ? &stage2 : nullptr;
            for (std::size_t s = 0; s < 4; ++s) job.state[s] = state[s].data();
            job.left = got_l.data();
            job.right = got_r.data();
            kernel(job);
            // The kernel worked on the copies in state, so they go back into the filters for the
            // comparison below and for the next chunk.
            for (std::size_t s = 0; s < 4; ++s) got[s].set_state(state[s][0], state[s][1]);

            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(got_l[i], ref_l[i], 2e-6) << simd_name(level) << " chunk " << chunk << " frame " << i;
                ASSERT_NEAR(got_r[i], ref_r[i], 2e-6) << simd_name(level) << " chunk " << chunk << " frame " << i;
            }
            EXPECT_NEAR(got_sub, ref_sub, 1e-12) << simd_name(level);
            for (std::size_t s = 0; s < 4; ++s) {
                // In mono the reference never ticks filters 1 and 3, and with one stage it never
                // ticks 2 and 3, so their states are not compared.
                const bool used = (s % 2 == 0 || c.stereo) && (s < 2 || c.two_stages);
                if (!used) continue;
                EXPECT_NEAR(got[s].state1(), ref[s].state1(), 1e-9 * (1.0 + std::fabs(ref[s].state1())))
                    << simd_name(level) << " stage " << s;
                EXPECT_NEAR(got[s].state2(), ref[s].state2(), 1e-9 * (1.0 + std::fabs(ref[s].state2())))
                    << simd_name(level) << " stage " << s;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FinishKernelMatches,
    ::testing::Values(FinishCase{"lowpass_mono", BiquadKind::lowpass, 2000.0, 0.0, false, false, 0.0, 128},
                      FinishCase{"lp24_resonant_stereo", BiquadKind::lowpass, 900.0, 18.0, true, true, 0.0, 128},
                      FinishCase{"lp24_with_sub_odd_length", BiquadKind::lowpass, 5000.0, 6.0, true, false, 0.4, 77},
                      FinishCase{"bandpass_stereo", BiquadKind::bandpass, 1500.0, 4.0, false, true, 0.0, 128},
                      FinishCase{"highpass_short", BiquadKind::highpass, 300.0, 3.0, false, true, 0.2, 5},
                      FinishCase{"lowpass_near_the_top", BiquadKind::lowpass, 21000.0, 0.0, false, false, 0.0, 64}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
