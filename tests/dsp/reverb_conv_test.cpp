// Reverb convolution: the wet output equals the exact linear convolution of the input with the
// scaled IR (head-only, one-partition, many-partition and capped IRs), with no latency, and an IR
// change cuts the old tail.
#include "dsp/reverb/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tessaphon {
namespace {

struct Rendered {
    std::vector<double> in_l, in_r, out_l, out_r;
};

// Wet-only render: mix 1, freeze loop silent.
Rendered render(Reverb& rv, std::size_t len, unsigned seed) {
    Rendered run;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    rv.mix.set_value_at(1.0, 0.0);
    for (std::size_t i = 0; i < len; ++i) {
        // Round to float: the convolver works in single precision, the reference uses the same inputs.
        const double l = static_cast<float>(dist(rng)), r = static_cast<float>(dist(rng));
        const Stereo o = rv.process(static_cast<double>(i) / rv.sample_rate(), l, r);
        run.in_l.push_back(l);
        run.in_r.push_back(r);
        run.out_l.push_back(o.left);
        run.out_r.push_back(o.right);
    }
    return run;
}

// Direct linear convolution at one output sample, in double, with the taps the convolver uses.
double direct(const std::vector<double>& taps, const std::vector<double>& in, std::size_t t) {
    double y = 0.0;
    const std::size_t last = std::min(t, taps.size() - 1);
    for (std::size_t k = 0; k <= last; ++k) y += taps[k] * in[t - k];
    return y;
}

std::vector<double> scaled_taps(const Reverb& rv, bool right) {
    const auto ir = right ? rv.ir_right() : rv.ir_left();
    std::vector<double> taps(ir.size());
    for (std::size_t i = 0; i < ir.size(); ++i) taps[i] = static_cast<float>(rv.ir_scale() * ir[i]);
    return taps;
}

struct ConvCase {
    const char* name;
    double fs, size_s, damp;
    std::size_t len;           // samples rendered
    std::size_t want_parts;    // tail partitions in use
};

class ReverbConvolution : public ::testing::TestWithParam<ConvCase> {};

TEST_P(ReverbConvolution, WetOutputIsTheExactLinearConvolution) {
    const auto& c = GetParam();
    Reverb rv(c.fs);
    rv.set_ir(c.size_s, c.damp);
    ASSERT_EQ(rv.core().partitions(), c.want_parts);
    const Rendered run = render(rv, c.len, 42);
    const auto taps_l = scaled_taps(rv, false), taps_r = scaled_taps(rv, true);

    double energy_l = 0.0, energy_r = 0.0;
    for (std::size_t k = 0; k < taps_l.size(); ++k) {
        energy_l += taps_l[k] * taps_l[k];
        energy_r += taps_r[k] * taps_r[k];
    }
    // Single-precision transforms: allow a small error relative to the typical output level.
    const double tol_l = 2e-5 * std::sqrt(energy_l / 3.0) + 1e-9, tol_r = 2e-5 * std::sqrt(energy_r / 3.0) + 1e-9;

    std::vector<std::size_t> checks;
    for (std::size_t t = 0; t < std::min<std::size_t>(c.len, 2100); ++t) checks.push_back(t);
    for (std::size_t b = 1024; b + 1 < c.len; b += 1024) {  // both sides of every block start
        checks.push_back(b - 1);
        checks.push_back(b);
    }
    const std::size_t stride = c.len > 50000 ? 409 : 97;
    for (std::size_t t = 2100; t < c.len; t += stride) checks.push_back(t);
    checks.push_back(c.len - 1);

    double worst = 0.0;
    for (std::size_t t : checks) {
        const double want_l = direct(taps_l, run.in_l, t), want_r = direct(taps_r, run.in_r, t);
        ASSERT_NEAR(run.out_l[t], want_l, tol_l) << "left sample " << t;
        ASSERT_NEAR(run.out_r[t], want_r, tol_r) << "right sample " << t;
        worst = std::max(worst, std::fabs(want_l));
    }
    EXPECT_GT(worst, 100 * tol_l);  // the check compared real signal, not silence
    if (c.want_parts == 0) {
        EXPECT_EQ(rv.core().blocks_processed(), 0u);  // head only: no transforms at all
    } else {
        EXPECT_EQ(rv.core().blocks_processed(), (c.len + 1023) / 1024);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Irs, ReverbConvolution,
    ::testing::Values(ConvCase{"head_only_800", 16000, 0.05, 0, 5000, 0},
                      ConvCase{"head_exactly_full", 20480, 0.05, 30, 5000, 0},
                      ConvCase{"one_partition", 8000, 0.2, 50, 6000, 1},
                      ConvCase{"ragged_last_partition_44k", 44100, 0.3, 20, 20000, 12},
                      ConvCase{"long_39_partitions", 16000, 2.5, 60, 45000, 39},
                      ConvCase{"longest_capped_12s", 8000, 12.0, 10, 100000, 93}),
    [](const auto& info) { return std::string(info.param.name); });

// The engine convolves whole runs of frames; however the input is cut into calls, every output
// sample is the same, bit for bit, as one call per sample gives.
TEST(ReverbBlocks, AnyCutGivesTheSameSamples) {
    const double fs = 16000;
    const std::size_t len = 40000;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> in_l(len), in_r(len);
    for (std::size_t i = 0; i < len; ++i) {
        in_l[i] = dist(rng);
        in_r[i] = dist(rng);
    }
    Reverb single(fs);
    single.set_ir(2.5, 20);
    std::vector<float> want_l(len), want_r(len);
    for (std::size_t i = 0; i < len; ++i) single.convolve(&in_l[i], &in_r[i], &want_l[i], &want_r[i], 1);

    for (std::size_t cut : {7u, 37u, 128u, 300u, 4096u}) {
        Reverb blocks(fs);
        blocks.set_ir(2.5, 20);
        std::vector<float> got_l(len), got_r(len);
        for (std::size_t i = 0; i < len; i += cut) {
            const std::size_t n = std::min(cut, len - i);
            blocks.convolve(&in_l[i], &in_r[i], &got_l[i], &got_r[i], n);
        }
        for (std::size_t i = 0; i < len; ++i) {
            ASSERT_EQ(got_l[i], want_l[i]) << "cut " << cut << " sample " << i;
            ASSERT_EQ(got_r[i], want_r[i]) << "cut " << cut << " sample " << i;
        }
    }
}

// Blocks as the engine runs them (gains read once where they hold still) give the very samples of
// one process call per sample: while the freeze glides in, once it holds, and after it ends.
TEST(ReverbBlocks, BlocksGiveTheSamplesOfProcess) {
    const double fs = 8000;
    Reverb blocks(fs), samples(fs);
    for (Reverb* rv : {&blocks, &samples}) {
        rv->set_ir(0.8, 30);
        rv->mix.set_value_at(0.6, 0.0);
        rv->set_freeze(true, 0.25);   // glides for a few seconds, then holds
        rv->set_freeze(false, 9.0);
    }
    constexpr std::size_t kCall = 128;
    const double dt = 1.0 / fs;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    double in_l[kCall], in_r[kCall], wet_l[kCall], wet_r[kCall];
    float conv_l[kCall], conv_r[kCall];
    for (std::size_t b = 0; b < 625; ++b) {  // 10 s
        const double t0 = static_cast<double>(b * kCall) * dt;
        for (std::size_t i = 0; i < kCall; ++i) {
            in_l[i] = t0 < 2.0 ? dist(rng) : 0.0;
            in_r[i] = t0 < 2.0 ? dist(rng) : 0.0;
        }
        blocks.begin_block(t0, t0 + static_cast<double>(kCall - 1) * dt);
        blocks.convolve(in_l, in_r, conv_l, conv_r, kCall);
        blocks.finish_block(t0, dt, 0, kCall, conv_l, conv_r, wet_l, wet_r);
        for (std::size_t i = 0; i < kCall; ++i) {
            const Stereo want = samples.process(t0 + static_cast<double>(i) * dt, in_l[i], in_r[i]);
            ASSERT_EQ(wet_l[i], want.left) << "block " << b << " sample " << i;
            ASSERT_EQ(wet_r[i], want.right) << "block " << b << " sample " << i;
        }
    }
}

TEST(ReverbLatency, ImpulseGivesTheScaledIrFromTheSameSample) {
    const double fs = 8000;
    Reverb rv(fs);
    rv.set_ir(0.5, 40);
    rv.mix.set_value_at(0.5, 0.0);
    const auto taps = scaled_taps(rv, false);
    const std::size_t n = taps.size();
    for (std::size_t i = 0; i < n + 3000; ++i) {
        const Stereo o = rv.process(i / fs, i == 0 ? 1.0 : 0.0, 0.0);
        if (i == 0) {
            ASSERT_EQ(o.left, 0.5 * static_cast<double>(static_cast<float>(rv.ir_scale() * rv.ir_left()[0])));
        }
        const double want = i < n ? 0.5 * taps[i] : 0.0;
        ASSERT_NEAR(o.left, want, 1e-7) << i;
        ASSERT_NEAR(o.right, 0.0, 1e-7) << i;  // no crosstalk: left feeds left only
    }
}

TEST(ReverbLatency, NewIrCutsTheRingingTail) {
    const double fs = 8000;
    Reverb rv(fs), control(fs);
    rv.set_ir(3.0, 0);
    control.set_ir(3.0, 0);
    rv.mix.set_value_at(1.0, 0.0);
    control.mix.set_value_at(1.0, 0.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::size_t i = 0;
    for (; i < 4000; ++i) {
        const double x = dist(rng);
        rv.process(i / fs, x, -x);
        control.process(i / fs, x, -x);
    }
    rv.set_ir(1.0, 0);
    double cut = 0.0, ringing = 0.0;
    for (; i < 12000; ++i) {
        cut = std::max(cut, std::fabs(rv.process(i / fs, 0.0, 0.0).left));
        ringing = std::max(ringing, std::fabs(control.process(i / fs, 0.0, 0.0).left));
    }
    EXPECT_EQ(cut, 0.0);
    EXPECT_GT(ringing, 1e-3);
}

// A rebuild on the builder thread, installed after a long IR has filled the history: the new
// IR convolves exactly what came after the switch, nothing from before.
TEST(ReverbHandover, BackgroundRebuildIsExactAfterTheSwitch) {
    const double fs = 8000;
    Reverb rv(fs);
    rv.set_ir(6.0, 0);
    render(rv, 40000, 3);  // 39 blocks of history
    const std::size_t before = rv.core().partitions();
    rv.request_ir(2.0, 30);
    EXPECT_TRUE(rv.ir_pending());
    rv.wait_for_builder();
    EXPECT_EQ(rv.core().partitions(), before);  // built, not yet installed
    rv.take_built_ir();
    EXPECT_FALSE(rv.ir_pending());
    ASSERT_EQ(rv.core().partitions(), 15u);

    const Rendered run = render(rv, 20000, 4);
    const auto taps_l = scaled_taps(rv, false), taps_r = scaled_taps(rv, true);
    double energy = 0.0;
    for (double t : taps_l) energy += t * t;
    const double tol = 2e-5 * std::sqrt(energy / 3.0) + 1e-9;
    for (std::size_t t = 0; t < run.out_l.size(); t += t < 3000 ? 1 : 37) {
        ASSERT_NEAR(run.out_l[t], direct(taps_l, run.in_l, t), tol) << t;
        ASSERT_NEAR(run.out_r[t], direct(taps_r, run.in_r, t), tol) << t;
    }
}

TEST(ReverbHandover, RequestsWhileBuildingInstallOnlyTheNewest) {
    const double fs = 8000;
    Reverb rv(fs);
    rv.set_ir(0.2, 0);
    rv.request_ir(5.0, 0);
    rv.request_ir(1.0, 0);  // the builder is busy: this one waits and supersedes
    rv.wait_for_builder();
    rv.take_built_ir();  // drops the 5 s build and starts the 1 s one
    EXPECT_EQ(rv.core().partitions(), 1u);
    EXPECT_TRUE(rv.ir_pending());
    rv.wait_for_builder();
    rv.take_built_ir();
    EXPECT_FALSE(rv.ir_pending());
    EXPECT_EQ(rv.core().partitions(), 7u);
    EXPECT_EQ(rv.ir_left().size(), 8000u);
}

TEST(ReverbLatency, NonFiniteInputIsDroppedNotKept) {
    const double fs = 16000;
    Reverb rv(fs), clean(fs);
    rv.set_ir(0.5, 10);
    clean.set_ir(0.5, 10);
    rv.set_freeze(true, 0.0);  // the loop filter would hold a NaN for good
    clean.set_freeze(true, 0.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = i == 5 ? std::numeric_limits<double>::quiet_NaN()
                                : (i == 6 ? -std::numeric_limits<double>::infinity() : (i % 50 == 0 ? 1.0 : 0.0));
        const double y = i == 5 || i == 6 ? 0.0 : x;
        const Stereo a = rv.process(i / fs, x, y), b = clean.process(i / fs, y, y);
        ASSERT_EQ(a.left, b.left) << i;  // exactly as if silence had arrived instead
        ASSERT_EQ(a.right, b.right) << i;
    }
}

}  // namespace
}  // namespace tessaphon
