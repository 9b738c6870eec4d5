// The chunk kernels (every instruction set this processor runs) against the per-sample operator
// loop, and how routings are staged for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/voice/operator_chunk.h"
#include "dsp/voice/operator_kernel.h"
#include "dsp/voice/operator_stages.h"
#include "dsp/voice/simd_level.h"

namespace tessaphon {
namespace {

using namespace voice_detail;

struct Edge {
    int src, dst;
};
struct LoopSpec {
    int head, tail;
};

// Steps in evaluation order from a routing: carriers, edges and loops.
std::vector<OpStep> make_steps(std::vector<int> order, std::vector<int> carriers, std::vector<Edge> edges,
                               std::vector<LoopSpec> loops, double offset_hz = 0.0) {
    std::vector<OpStep> steps;
    for (int e : order) {
        OpStep s;
        s.op = static_cast<std::uint8_t>(e);
        for (int c : carriers) s.carrier |= c == e;
        for (const Edge& x : edges) {
            s.modulator |= x.src == e;
            if (x.dst == e) s.src[s.src_count++] = static_cast<std::uint8_t>(x.src);
        }
        s.offset_hz = s.carrier ? 0.0 : offset_hz;
        for (std::size_t j = 0; j < loops.size(); ++j) {
            if (loops[j].head == e) s.head_mask |= static_cast<std::uint8_t>(1u << j);
            if (loops[j].tail == e) s.tail_mask |= static_cast<std::uint8_t>(1u << j);
        }
        steps.push_back(s);
    }
    return steps;
}

struct KernelCase {
    const char* name;
    std::vector<int> order;
    std::vector<int> carriers;
    std::vector<Edge> edges;
    std::vector<LoopSpec> loops;
    unsigned copies;
    double offset_hz;
    bool moving_ratio;  // operator 2's ratio glides through the chunks
    bool smooth_later = false;  // loops take none of their smoothed copy before chunk 2
};

// Copy state of one voice, initialised with scattered phases and loop history.
struct Copies {
    std::array<std::array<double, 7>, 7> phase{}, prev_mod{};
    std::array<std::array<double, kLoops>, 7> fb_out{}, fb_prev{}, fb_smoothed{};
    std::array<std::array<double, 7>, 7> dc{};
    std::array<double, 7> det_mul{}, pan_l{}, pan_r{};

    Copies() {
        for (std::size_t k = 0; k < 7; ++k) {
            for (std::size_t e = 1; e <= 6; ++e) phase[k][e] = std::fmod(0.113 * static_cast<double>(k * 7 + e), 1.0);
            det_mul[k] = 1.0 + 0.004 * (static_cast<double>(k) - 3.0);
            pan_l[k] = 0.3 + 0.05 * static_cast<double>(k);
            pan_r[k] = 0.6 - 0.04 * static_cast<double>(k);
        }
    }
    CopyState state() {
        return CopyState{&phase, &prev_mod, &fb_out, &fb_prev, &fb_smoothed, &dc, &det_mul, &pan_l, &pan_r};
    }
};

constexpr double kDt = 1.0 / 48000.0;
// The voice's accuracy budget: kernels stay within 1e-6 of full scale (-120 dB) of the per-sample
// loop, which computes in double precision with the degree-11 sine (error below 1e-10).
constexpr double kBudget = 1e-6;

// Frame gains and frequencies for chunk c: a pitch that wobbles every frame, a decaying index.
void fill_lanes(OperatorLanes& lanes, std::vector<double>& f, const KernelCase& kc, int c, std::size_t n,
                std::array<double, 7>& flat_ratio) {
    const std::array<double, 7> ratio{0, 1.0, 2.0, 0.5, 3.0, 1.5, 7.01};
    f.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(c * 128 + static_cast<int>(i));
        f[i] = 220.0 * (1.0 + 0.002 * std::sin(t * 0.01));
        for (int e = 1; e <= 6; ++e) {
            double r = ratio[static_cast<std::size_t>(e)];
            if (kc.moving_ratio && e == 2) r += 0.001 * t;
            lanes.freq_ratio[e][i] = f[i] * r;
            lanes.carrier_gain[e][i] = 0.5;
            lanes.mod_gain[e][i] = (0.06 + 0.04 * std::exp(-t / 2000.0)) * (1.0 + 0.1 * e);
        }
        // Moderate depths and indices (deep loops are chaotic: rounding grows without bound), with
        // a share of the smoothed copy that the kernels take as given.
        for (std::size_t j = 0; j < kLoops; ++j) {
            lanes.fb_gain[j][i] = (0.8 + 0.2 * static_cast<double>(j)) * 0.5 / (2.0 * 3.141592653589793);
            lanes.fb_smooth[j][i] = kc.smooth_later && c < 2 ? 0.0 : 0.3 * static_cast<double>(j + 1);
        }
    }
    for (int e = 1; e <= 6; ++e)
        flat_ratio[static_cast<std::size_t>(e)] = kc.moving_ratio && e == 2 ? 0.0 : ratio[static_cast<std::size_t>(e)];
}

class ChunkKernelMatches : public ::testing::TestWithParam<KernelCase> {};

// Four chunks of 128 frames and one short one: every kernel this processor can run gives the
// per-sample loop's output within the accuracy budget, and leaves the same phases and loop history behind.
TEST_P(ChunkKernelMatches, PerSampleLoop) {
    const KernelCase& kc = GetParam();
    const std::vector<OpStep> steps = make_steps(kc.order, kc.carriers, kc.edges, kc.loops, kc.offset_hz);
    const StagedSteps staged = stage_steps(steps.data(), steps.size());
    ASSERT_TRUE(staged.chunked);
    LoopTone tone;
    tone.smooth_pole = std::exp(-2.0 * 3.141592653589793 * 3000.0 * kDt);
    tone.dc_coeff = 1.0 - std::exp(-2.0 * 3.141592653589793 * 5.0 * kDt);
    for (const OpStep& s : steps)
        if (s.carrier && (staged.serial_mask & (1u << s.op))) tone.dc_mask |= static_cast<std::uint8_t>(1u << s.op);

    std::vector<std::pair<SimdLevel, ChunkKernel>> kernels{{SimdLevel::baseline, render_chunk_baseline}};
    if (simd_supported() >= SimdLevel::avx2) kernels.emplace_back(SimdLevel::avx2, render_chunk_avx2);
    if (simd_supported() >= SimdLevel::avx512) kernels.emplace_back(SimdLevel::avx512, render_chunk_avx512);

    for (const auto& [level, kernel] : kernels) {
        Copies ref, got;
        OperatorLanes lanes{};
        std::vector<double> f;
        for (int c = 0; c < 5; ++c) {
            const std::size_t n = c == 4 ? 77 : kChunk;
            ChunkJob job;
            fill_lanes(lanes, f, kc, c, n, job.flat_ratio);
            for (int e = 1; e <= 6; ++e)
                if (staged.serial_mask & (1u << e)) job.flat_ratio[static_cast<std::size_t>(e)] = 0.0;
            std::vector<double> base(n + 1, 0.0);
            for (std::size_t i = 0; i < n; ++i) base[i + 1] = base[i] + f[i] * kDt;
            std::vector<double> ref_l(n, 0.0), ref_r(n, 0.0), got_l(n, 0.0), got_r(n, 0.0);
            switch (kc.copies) {
                case 1: render_operators<1>(steps.data(), steps.size(), kc.loops.size(), lanes, tone, ref.state(), kDt, n, ref_l.data(), ref_r.data()); break;
                case 2: render_operators<2>(steps.data(), steps.size(), kc.loops.size(), lanes, tone, ref.state(), kDt, n, ref_l.data(), ref_r.data()); break;
                case 3: render_operators<3>(steps.data(), steps.size(), kc.loops.size(), lanes, tone, ref.state(), kDt, n, ref_l.data(), ref_r.data()); break;
                default: render_operators<7>(steps.data(), steps.size(), kc.loops.size(), lanes, tone, ref.state(), kDt, n, ref_l.data(), ref_r.data()); break;
            }
            job.steps = staged.steps.data();
            job.step_count = staged.count;
            job.serial_begin = staged.serial_begin;
            job.serial_end = staged.serial_end;
            job.loops = kc.loops.size();
            job.tone = tone;
            job.lanes = &lanes;
            job.base_cycles = base.data();
            job.st = got.state();
            job.copies = kc.copies;
            job.dt = kDt;
            job.n = n;
            job.sum_l = got_l.data();
            job.sum_r = got_r.data();
            kernel(job);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_NEAR(got_l[i], ref_l[i], kBudget) << simd_name(level) << " chunk " << c << " frame " << i;
                ASSERT_NEAR(got_r[i], ref_r[i], kBudget) << simd_name(level) << " chunk " << c << " frame " << i;
            }
        }
        for (std::size_t k = 0; k < kc.copies; ++k) {
            for (int e : kc.order) {
                const double d = std::fabs(got.phase[k][e] - ref.phase[k][e]);
                EXPECT_LT(std::min(d, 1.0 - d), 1e-12) << simd_name(level) << " copy " << k << " op " << e;
            }
            for (std::size_t j = 0; j < kc.loops.size(); ++j) {
                EXPECT_NEAR(got.fb_out[k][j], ref.fb_out[k][j], kBudget);
                EXPECT_NEAR(got.fb_prev[k][j], ref.fb_prev[k][j], kBudget);
                EXPECT_NEAR(got.fb_smoothed[k][j], ref.fb_smoothed[k][j], kBudget);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routings, ChunkKernelMatches,
    ::testing::Values(
        KernelCase{"stack_no_loop", {3, 2, 1}, {1}, {{3, 2}, {2, 1}}, {}, 1, 0.0, false},
        KernelCase{"self_loop_7_copies", {2, 6, 5, 4, 1, 3}, {1, 3}, {{2, 1}, {6, 5}, {5, 4}, {4, 3}}, {{6, 6}}, 7, 0.0, false},
        KernelCase{"self_loop_1_copy", {2, 6, 5, 4, 1, 3}, {1, 3}, {{2, 1}, {6, 5}, {5, 4}, {4, 3}}, {{6, 6}}, 1, 0.0, false},
        KernelCase{"self_loop_3_copies", {2, 6, 5, 4, 1, 3}, {1, 3}, {{2, 1}, {6, 5}, {5, 4}, {4, 3}}, {{6, 6}}, 3, 0.0, false},
        KernelCase{"self_loop_carrier_with_source_2_copies", {2, 1}, {1}, {{2, 1}}, {{1, 1}}, 2, 0.0, false},
        KernelCase{"self_loop_carrier_with_source_7_copies", {2, 1}, {1}, {{2, 1}}, {{1, 1}}, 7, 0.0, false},
        KernelCase{"loop_through_three", {4, 3, 2, 1}, {1}, {{4, 3}, {3, 2}, {2, 1}}, {{3, 1}}, 3, 0.0, false},
        KernelCase{"two_loops_and_branch", {6, 5, 4, 3, 2, 1}, {1, 4}, {{6, 5}, {5, 4}, {3, 2}, {2, 1}, {6, 2}},
                   {{5, 5}, {3, 2}}, 7, 0.0, false},
        KernelCase{"carrier_feeds_loop", {2, 1, 3}, {1, 3}, {{2, 1}, {1, 3}}, {{1, 3}}, 3, 0.0, false},
        KernelCase{"moving_ratio_and_offset", {3, 2, 1}, {1}, {{3, 2}, {2, 1}}, {{3, 3}}, 7, 12.5, true},
        KernelCase{"negative_offset", {2, 1}, {1}, {{2, 1}}, {}, 3, -25.0, false},
        KernelCase{"self_loop_smoothed_later_1_copy", {2, 6, 5, 4, 1, 3}, {1, 3}, {{2, 1}, {6, 5}, {5, 4}, {4, 3}},
                   {{6, 6}}, 1, 0.0, false, true},
        KernelCase{"self_loop_smoothed_later_7_copies", {2, 1}, {1}, {{2, 1}}, {{1, 1}}, 7, 0.0, false, true},
        KernelCase{"loop_through_three_smoothed_later", {4, 3, 2, 1}, {1}, {{4, 3}, {3, 2}, {2, 1}}, {{3, 1}}, 1, 0.0,
                   false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LongCase {
    const char* name;
    std::vector<int> order;
    std::vector<int> carriers;
    std::vector<Edge> edges;
    std::vector<LoopSpec> loops;
    unsigned copies;
    // Loops feeding each other at full depth, and a lone loop through its unsmoothed depths (1.92
    // to 2.4 rad), amplify any difference, however small, without bound (kernels exact to 1e-10
    // part from the loop by 6e-6 within a minute, and by as much within one 128-frame chunk at the
    // worst moments): for these the render runs in chunks of 16 frames
    // and the loop history is handed back to the reference before each, so what is held is the
    // error a kernel adds from every state a long render passes through. Phases are never handed back.
    bool chaotic = false;
};

// Held pitch and ratios (the operators outside loops take their phases in closed form from the
// fundamental's travel), a moderate index that breathes slowly as under an LFO, and every loop's
// depth swept from 0 to its greatest, 3.5 rad, where it holds a third of the time, taking its
// smoothed copy as the voice does past the stable depth (1.92 to 2.4 rad).
void fill_long_lanes(OperatorLanes& lanes, std::array<double, 7>& flat_ratio, std::uint8_t serial_mask, long frame0,
                     std::size_t n) {
    const std::array<double, 7> ratio{0, 1.0, 2.0, 0.5, 3.0, 1.5, 7.01};
    constexpr double kTwoPi = 2.0 * 3.141592653589793;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(frame0 + static_cast<long>(i)) * kDt;
        const double index = 1.0 + 0.5 * std::sin(kTwoPi * 0.3 * t);
        for (std::size_t e = 1; e <= 6; ++e) {
            lanes.freq_ratio[e][i] = 220.0 * ratio[e];
            lanes.carrier_gain[e][i] = 0.4;
            lanes.mod_gain[e][i] = index * (0.5 + 0.1 * static_cast<double>(e)) / kTwoPi;
        }
        const double depth = std::min(3.5, 5.25 * (0.5 - 0.5 * std::cos(kTwoPi * t / 15.0)));
        for (std::size_t j = 0; j < kLoops; ++j) {
            lanes.fb_gain[j][i] = depth * 0.5 / kTwoPi;
            lanes.fb_smooth[j][i] = std::clamp((depth - 1.92) / (2.4 - 1.92), 0.0, 1.0);
        }
    }
    for (std::size_t e = 1; e <= 6; ++e) flat_ratio[e] = (serial_mask & (1u << e)) ? 0.0 : ratio[e];
}

class KernelLongRender : public ::testing::TestWithParam<LongCase> {};

// A minute at 48 kHz, run straight through as the engine would: the kernels stay within the
// voice's accuracy budget of the per-sample loop (1e-6 of full scale, -120 dB) all the way, and
// the phases they carry from chunk to chunk do not drift from it.
TEST_P(KernelLongRender, StaysWithinTheBudgetForAMinute) {
    const LongCase& lc = GetParam();
    const std::vector<OpStep> steps = make_steps(lc.order, lc.carriers, lc.edges, lc.loops);
    const StagedSteps staged = stage_steps(steps.data(), steps.size());
    ASSERT_TRUE(staged.chunked);
    LoopTone tone;
    tone.smooth_pole = std::exp(-2.0 * 3.141592653589793 * 3000.0 * kDt);
    tone.dc_coeff = 1.0 - std::exp(-2.0 * 3.141592653589793 * 5.0 * kDt);
    for (const OpStep& s : steps)
        if (s.carrier && (staged.serial_mask & (1u << s.op))) tone.dc_mask |= static_cast<std::uint8_t>(1u << s.op);

    std::vector<std::pair<SimdLevel, ChunkKernel>> kernels{{SimdLevel::baseline, render_chunk_baseline}};
    if (simd_supported() >= SimdLevel::avx2) kernels.emplace_back(SimdLevel::avx2, render_chunk_avx2);
    if (simd_supported() >= SimdLevel::avx512) kernels.emplace_back(SimdLevel::avx512, render_chunk_avx512);
    std::vector<Copies> got(kernels.size()), ref(kernels.size());
    OperatorLanes lanes{};
    std::vector<double> worst(kernels.size(), 0.0);
    constexpr long kFrames = 60 * 48000;
    const std::size_t n = lc.chaotic ? 16 : kChunk;
    std::array<double, kChunk + 1> base{};
    for (std::size_t i = 0; i < n; ++i) base[i + 1] = base[i] + 220.0 * kDt;
    std::array<double, kChunk> ref_l{}, ref_r{}, got_l{}, got_r{};
    for (long frame = 0; frame < kFrames; frame += static_cast<long>(n)) {
        ChunkJob job;
        fill_long_lanes(lanes, job.flat_ratio, staged.serial_mask, frame, n);
        job.steps = staged.steps.data();
        job.step_count = staged.count;
        job.serial_begin = staged.serial_begin;
        job.serial_end = staged.serial_end;
        job.loops = lc.loops.size();
        job.tone = tone;
        job.lanes = &lanes;
        job.base_cycles = base.data();
        job.copies = lc.copies;
        job.dt = kDt;
        job.n = n;
        job.sum_l = got_l.data();
        job.sum_r = got_r.data();
        // One reference per kernel only where the loop history is handed back.
        for (std::size_t x = 0; x < kernels.size(); ++x) {
            Copies& r = ref[lc.chaotic ? x : 0];
            if (lc.chaotic) {
                r.prev_mod = got[x].prev_mod;
                r.fb_out = got[x].fb_out;
                r.fb_prev = got[x].fb_prev;
                r.fb_smoothed = got[x].fb_smoothed;
                r.dc = got[x].dc;
            }
            if (lc.chaotic || x == 0) {
                ref_l.fill(0.0);
                ref_r.fill(0.0);
                if (lc.copies == 1)
                    render_operators<1>(steps.data(), steps.size(), lc.loops.size(), lanes, tone, r.state(), kDt, n,
                                        ref_l.data(), ref_r.data());
                else
                    render_operators<3>(steps.data(), steps.size(), lc.loops.size(), lanes, tone, r.state(), kDt, n,
                                        ref_l.data(), ref_r.data());
            }
            got_l.fill(0.0);
            got_r.fill(0.0);
            job.st = got[x].state();
            kernels[x].second(job);
            for (std::size_t i = 0; i < n; ++i)
                worst[x] = std::max({worst[x], std::fabs(got_l[i] - ref_l[i]), std::fabs(got_r[i] - ref_r[i])});
        }
    }
    for (std::size_t x = 0; x < kernels.size(); ++x) {
        EXPECT_LT(worst[x], kBudget) << simd_name(kernels[x].first);
        const Copies& r = ref[lc.chaotic ? x : 0];
        for (std::size_t k = 0; k < lc.copies; ++k)
            for (int e : lc.order) {
                const double d = std::fabs(got[x].phase[k][e] - r.phase[k][e]);
                EXPECT_LT(std::min(d, 1.0 - d), 1e-9) << simd_name(kernels[x].first) << " copy " << k << " op " << e;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, KernelLongRender,
    ::testing::Values(
        LongCase{"stack", {6, 5, 4, 3, 2, 1}, {1}, {{6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}}, {{6, 6}}, 1},
        LongCase{"two_stacks", {2, 6, 5, 4, 1, 3}, {1, 3}, {{2, 1}, {6, 5}, {5, 4}, {4, 3}}, {{6, 6}}, 1},
        LongCase{"fan", {4, 3, 2, 1}, {1}, {{4, 1}, {3, 1}, {2, 1}}, {{4, 4}}, 1},
        LongCase{"organ", {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}, {}, {{6, 6}}, 1},
        LongCase{"self_fed_carrier", {2, 1}, {1}, {{2, 1}}, {{1, 1}}, 3, true},
        LongCase{"loop_through_three", {4, 3, 2, 1}, {1}, {{4, 3}, {3, 2}, {2, 1}}, {{3, 1}}, 1},
        LongCase{"four_loops", {6, 5, 4, 3, 2, 1}, {1, 4}, {{6, 5}, {5, 4}, {3, 2}, {2, 1}, {6, 2}},
                 {{6, 6}, {5, 5}, {3, 2}, {1, 1}}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StageSteps, LoopMembersRunTogetherAfterWhatTheyNeed) {
    // 6 -> 5 -> 4 -> 3 with a loop from 4 back into 5; 2 -> 1 stays free, 3 is fed by the loop.
    const auto steps = make_steps({6, 2, 5, 4, 1, 3}, {1, 3}, {{6, 5}, {5, 4}, {4, 3}, {2, 1}}, {{5, 4}});
    const StagedSteps s = stage_steps(steps.data(), steps.size());
    ASSERT_TRUE(s.chunked);
    EXPECT_EQ(s.serial_mask, (1u << 5) | (1u << 4));
    std::vector<int> order;
    for (std::size_t i = 0; i < s.count; ++i) order.push_back(s.steps[i].op);
    EXPECT_EQ(order, (std::vector<int>{6, 2, 1, 5, 4, 3}));
    EXPECT_EQ(s.serial_begin, 3u);
    EXPECT_EQ(s.serial_end, 5u);
}

TEST(StageSteps, OperatorBetweenTwoLoopsJoinsThem) {
    // Loops on 5 and on 3; 4 is fed by 5 and feeds 3, so it must run sample by sample too.
    const auto steps = make_steps({5, 4, 3, 1}, {1}, {{5, 4}, {4, 3}, {3, 1}}, {{5, 5}, {3, 3}});
    const StagedSteps s = stage_steps(steps.data(), steps.size());
    ASSERT_TRUE(s.chunked);
    EXPECT_EQ(s.serial_mask, (1u << 5) | (1u << 4) | (1u << 3));
}

TEST(StageSteps, OtherWavesAndOutOfOrderSourcesStayPerSample) {
    auto steps = make_steps({2, 1}, {1}, {{2, 1}}, {});
    steps[0].wave = kWaveSaw;
    EXPECT_FALSE(stage_steps(steps.data(), steps.size()).chunked);
    const auto backwards = make_steps({1, 2}, {1}, {{2, 1}}, {});
    EXPECT_FALSE(stage_steps(backwards.data(), backwards.size()).chunked);
}

// ctest runs this binary's voice suites once more with TESSAPHON_SIMD=baseline.
TEST(SimdLevel, EnvironmentCanForceThePortablePath) {
    const std::string want = std::getenv("TESSAPHON_SIMD") ? std::getenv("TESSAPHON_SIMD") : "";
    if (want == "baseline")
        EXPECT_EQ(simd_level(), SimdLevel::baseline);
    else if (want == "avx2")
        EXPECT_EQ(simd_level(), std::min(SimdLevel::avx2, simd_supported()));
    else
        EXPECT_EQ(simd_level(), simd_supported());
    const SimdLevel was = simd_level();
    set_simd_level(SimdLevel::avx512);
    EXPECT_EQ(simd_level(), simd_supported());  // never above what the processor runs
    set_simd_level(was);
}

}  // namespace
}  // namespace tessaphon
