// The serial stage of the operator kernels: loop members run sample by sample with the unison
// copies side by side in one vector, and a lone operator feeding itself (the usual FM feedback)
// on a shorter frame-to-frame chain. Compiled once per instruction set (operator_chunk_impl.h).
#pragma once

#include "dsp/voice/operator_kernel_common_impl.h"
#include "dsp/voice/register_lanes_impl.h"

namespace tessaphon::voice_detail {
namespace {

// A loop head's input at frame f is  m = sources + g (fed + smooth (low - fed))  with
// fed = fo + fp and low - fed = pole (lp - fed), that is  sources + fed gk + lp gl.
struct LoopGains {
    double fed;  // gk: multiplies fo + fp
    double low;  // gl: multiplies the low-passed lp
};
inline LoopGains loop_gains(const OperatorLanes& lanes, std::size_t j, std::size_t f, double pole) noexcept {
    const double g = lanes.fb_gain[j][f];
    const double sp = lanes.fb_smooth[j][f] * pole;
    return {g * (1.0 - sp), g * sp};
}

// The loop members, sample by sample, copies side by side so their chains overlap.
template <std::size_t N, std::size_t k0>
void serial_operators(const ChunkJob& job, std::size_t i0, std::size_t len, State& s, Scratch& sc) noexcept {
    using V = typename Lanes<N>::Vec;
    using M = typename Lanes<N>::Mask;
    const OperatorLanes& lanes = *job.lanes;
    const M sign = (M)(-V{});
    V ph[7], pm[7], dc[7], fo[kLoops], fp[kLoops], lp[kLoops], dm;
    for (std::size_t st = job.serial_begin; st < job.serial_end; ++st) {
        const std::size_t e = job.steps[st].op;
        vec_load(ph[e], s.ph[e] + k0);
        vec_load(pm[e], s.pm[e] + k0);
        vec_load(dc[e], s.dc[e] + k0);
    }
    for (std::size_t j = 0; j < job.loops; ++j) {
        vec_load(fo[j], s.fo[j] + k0);
        vec_load(fp[j], s.fp[j] + k0);
        vec_load(lp[j], s.lp[j] + k0);
    }
    vec_load(dm, s.dm + k0);
    const V tiny = V{} + 1e-18;
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t f = i0 + i;
        for (std::size_t st = job.serial_begin; st < job.serial_end; ++st) {
            const OpStep& step = job.steps[st];
            const std::size_t e = step.op;
            V m = V{};
            for (std::uint8_t q = 0; q < step.src_count; ++q)
                for (std::size_t k = 0; k < N; ++k) m[k] += sc.out[k0 + k][step.src[q]][i];
            // The outputs of the frame before come last: everything else is ready before they are.
            V fed_back = V{};
            if (step.head_mask) {
                for (std::size_t j = 0; j < job.loops; ++j) {
                    if (!(step.head_mask & (1u << j))) continue;
                    const LoopGains lg = loop_gains(lanes, j, f, job.tone.smooth_pole);
                    // The low-passed copy always follows (so a deepening loop finds it ready), but
                    // stays off the sample-to-sample chain while the loop does not use it.
                    m += lg.low == 0.0 ? lg.fed * fp[j] : lg.fed * fp[j] + lg.low * lp[j];
                    fed_back += lg.fed * fo[j];
                    const V fed = fo[j] + fp[j];
                    lp[j] = fed + job.tone.smooth_pole * (lp[j] - fed);
                }
            }
            V w;
            half_wave_sine<V, M>(w, (ph[e] + m) + fed_back);
            pm[e] = m + fed_back;
            const V hz = lanes.freq_ratio[e][f] * dm + step.offset_hz;
            ph[e] += job.dt * (V)((M)hz & (hz > 0.0));  // wrapped after the pass
            if (step.carrier) {
                const double g = lanes.carrier_gain[e][f];
                V y = w;
                if (job.tone.dc_mask & (1u << e)) {
                    y = w - dc[e];
                    dc[e] += job.tone.dc_coeff * y;
                }
                const V gy = g * y;
                for (std::size_t k = 0; k < N; ++k) sc.csum[k0 + k][i] += gy[k];
            }
            if (step.modulator) {
                const V o = w * lanes.mod_gain[e][f];
                for (std::size_t k = 0; k < N; ++k) sc.out[k0 + k][e][i] = o[k];
            }
            if (step.tail_mask) {
                const V kept = (V)((M)w & ~(((M)w & ~sign) < (M)tiny));
                for (std::size_t j = 0; j < job.loops; ++j) {
                    if (!(step.tail_mask & (1u << j))) continue;
                    fp[j] = fo[j];
                    fo[j] = kept;
                }
            }
        }
    }
    for (std::size_t st = job.serial_begin; st < job.serial_end; ++st) {
        const std::size_t e = job.steps[st].op;
        for (std::size_t k = 0; k < N; ++k) ph[e][k] = wrap_cycles(ph[e][k]);
        vec_store(s.ph[e] + k0, ph[e]);
        vec_store(s.pm[e] + k0, pm[e]);
        vec_store(s.dc[e] + k0, dc[e]);
    }
    for (std::size_t j = 0; j < job.loops; ++j) {
        vec_store(s.fo[j] + k0, fo[j]);
        vec_store(s.fp[j] + k0, fp[j]);
        vec_store(s.lp[j] + k0, lp[j]);
    }
}

// sin(2 pi a) = a F(a^2) for |a| <= 0.54 (Chebyshev fit, absolute error below 8e-11): wide enough
// for a loop's reduced phase plus its fed-back term, so the reduction stays off the chain.
constexpr double kF0 = 6.283185307034297, kF1 = -41.34170217660658, kF2 = 81.60524467560293,
                 kF3 = -76.70573320256771, kF4 = 42.0569813635128, kF5 = -15.082020516187972,
                 kF6 = 3.7681276317837686, kF7 = -0.605794865451052;

// The same for |a| <= 0.41 only, two degrees lower (absolute error below 1.6e-8, inside the
// voice's accuracy budget): enough while the loop's gain on its last output stays at or below
// kShortLoopGain (|r| <= 1/4 plus at most that much), which holds up to a depth of about 2 rad.
constexpr double kS0 = 6.283185268906542, kS1 = -41.34168584007094, kS2 = 81.60410840160381,
                 kS3 = -76.67676331665275, kS4 = 41.72181018185106, kS5 = -13.278284002083643;
constexpr double kShortLoopGain = 0.16;

// sin(2 pi (r + k / 2)) = (-1)^k a F(a^2) with a = r + y; the sign of k's parity is the
// caller's (from `shifted`, k in its low bits). a F(a^2) is split as  a A + (a t2) B  with t = a^2,
// t2 = t^2, A the two lowest terms: the loop's next input takes its gain times each part, so the
// chain from one input to the next is four multiplies deep (five for the long form).
template <class V>
struct LoopPoly {
    V t2, A, B;
};

template <class V, bool kShort>
[[gnu::always_inline]] inline void loop_poly(LoopPoly<V>& p, const V& a) noexcept {
    const V t = a * a;
    p.t2 = t * t;
    if constexpr (kShort) {
        p.A = kS0 + kS1 * t;
        p.B = (kS2 + kS3 * t) + p.t2 * (kS4 + kS5 * t);
    } else {
        p.A = kF0 + kF1 * t;
        p.B = (kF2 + kF3 * t) + p.t2 * ((kF4 + kF5 * t) + p.t2 * (kF6 + kF7 * t));
    }
}

// A serial stage of one operator feeding itself through one loop (the usual FM feedback). The
// phase is  base + y  with base = ph + everything but the last output (known a frame ahead) and
// y = gk fo. base is reduced off the chain, base = r + k / 2 with |r| <= 1/4, and since
// |y| <= 0.28 (depth 3.5 rad, |fo| <= 1) the chain from one frame's input a to the next is
// loop_poly's parts of a times the gain (four multiplies deep). kSmoothed: the loop takes some of its smoothed copy, which then
// joins the chain through base. kShort: the loop's gain on its last output stays within
// kShortLoopGain, so the shorter sine holds.
template <std::size_t N, std::size_t k0, bool kSmoothed, bool kShort>
void self_loop(const ChunkJob& job, const OpStep& step, std::size_t j, std::size_t i0, std::size_t len, State& s,
               Scratch& sc) noexcept {
    using V = typename Lanes<N>::Vec;
    using M = typename Lanes<N>::Mask;
    const OperatorLanes& lanes = *job.lanes;
    const std::size_t e = step.op;
    const double pole = job.tone.smooth_pole;
    const bool remove_dc = step.carrier && (job.tone.dc_mask & (1u << e));
    V ph, fo, fp, lp, dc, pm, dm;
    vec_load(ph, s.ph[e] + k0);
    vec_load(fo, s.fo[j] + k0);
    vec_load(fp, s.fp[j] + k0);
    vec_load(lp, s.lp[j] + k0);
    vec_load(dc, s.dc[e] + k0);
    vec_load(pm, s.pm[e] + k0);
    vec_load(dm, s.dm + k0);
    // Outputs of other waves (kept by the per-sample loop) may reach 4; sines stay within 1.
    for (std::size_t k = 0; k < N; ++k) fo[k] = fo[k] > 1.0 ? 1.0 : fo[k] < -1.0 ? -1.0 : fo[k];
    // The loop's input before its fed-back term, at frame f: rest (the sources and everything
    // but the last output), and base = ph + rest reduced to r + k / 2 with |r| <= 1/4.
    V rest, r, shifted;
    double gk = 0.0;
    auto prepare = [&](std::size_t f) noexcept {
        const LoopGains lg = loop_gains(lanes, j, f, pole);
        gk = lg.fed;
        V src = V{};
        for (std::uint8_t q = 0; q < step.src_count; ++q)
            for (std::size_t k = 0; k < N; ++k) src[k] += sc.out[k0 + k][step.src[q]][f - i0];
        rest = kSmoothed ? src + gk * fp + lg.low * lp : src + gk * fp;
        const V base = ph + rest;
        shifted = 2.0 * base + kRoundMagic;
        r = base - 0.5 * (shifted - kRoundMagic);
    };
    prepare(i0);
    V a = r + gk * fo;
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t f = i0 + i;
        LoopPoly<V> poly;
        loop_poly<V, kShort>(poly, a);
        const M sign = (M)shifted << 63;
        const V w = (V)((M)(a * poly.A + (a * poly.t2) * poly.B) ^ sign);
        pm = rest + (a - r);  // rest + gk fo, without sharing the product the chain folds into a
        const V fed = fo + fp;
        lp = fed + pole * (lp - fed);
        const V hz = lanes.freq_ratio[e][f] * dm + step.offset_hz;
        ph += job.dt * (V)((M)hz & (hz > 0.0));  // wrapped after the pass
        fp = fo;
        fo = w;
        if (i + 1 < len) {
            // The next input, r + gk w, with w's sign (known a frame ahead) on the gain and
            // w's two parts each taken times it: no sign flip and no sum of w on the chain.
            const V prev_a = a;
            prepare(f + 1);
            const V ga = (V)((M)(V{} + gk) ^ sign) * prev_a;
            a = (r + ga * poly.A) + (ga * poly.t2) * poly.B;
        }
        if (step.carrier) {
            V y = w;
            if (remove_dc) {
                y = w - dc;
                dc += job.tone.dc_coeff * y;
            }
            const V gy = lanes.carrier_gain[e][f] * y;
            for (std::size_t k = 0; k < N; ++k) sc.csum[k0 + k][i] += gy[k];
        }
        if (step.modulator) {
            const V o = w * lanes.mod_gain[e][f];
            for (std::size_t k = 0; k < N; ++k) sc.out[k0 + k][e][i] = o[k];
        }
    }
    // Tiny loop outputs are stored as 0 (idle voices stay out of denormals).
    for (std::size_t k = 0; k < N; ++k) {
        ph[k] = wrap_cycles(ph[k]);
        fo[k] = std::fabs(fo[k]) < 1e-18 ? 0.0 : fo[k];
        fp[k] = std::fabs(fp[k]) < 1e-18 ? 0.0 : fp[k];
    }
    vec_store(s.ph[e] + k0, ph);
    vec_store(s.fo[j] + k0, fo);
    vec_store(s.fp[j] + k0, fp);
    vec_store(s.lp[j] + k0, lp);
    vec_store(s.dc[e] + k0, dc);
    vec_store(s.pm[e] + k0, pm);
}

// The loop a lone serial operator feeds back through, or kLoops when the stage is anything else.
std::size_t self_loop_of(const ChunkJob& job) noexcept {
    if (job.serial_end != job.serial_begin + 1) return kLoops;
    const OpStep& step = job.steps[job.serial_begin];
    const unsigned mask = step.head_mask;
    if (mask == 0 || (mask & (mask - 1)) != 0 || step.tail_mask != mask) return kLoops;
    std::size_t j = 0;
    while (!(mask & (1u << j))) ++j;
    return j < job.loops ? j : kLoops;
}

// True when loop j takes some of its smoothed copy in frames [i0, i0 + len). Without it the
// smoothed copy stays off the loop's chain (it still follows, ready for a deepening loop).
bool loop_smoothed(const ChunkJob& job, std::size_t j, std::size_t i0, std::size_t len) noexcept {
    // The bits of every value but the sign, or-ed (a loop over integers vectorises; -0.0 is 0).
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < len; ++i) bits |= __builtin_bit_cast(std::uint64_t, job.lanes->fb_smooth[j][i0 + i]) << 1;
    return bits != 0;
}

// True when loop j's gain on its last output stays within kShortLoopGain in frames [i0, i0 + len)
// (a NaN gain fails the test and takes the long form).
bool loop_shallow(const ChunkJob& job, std::size_t j, std::size_t i0, std::size_t len) noexcept {
    const double pole = job.tone.smooth_pole;
    bool shallow = true;
    for (std::size_t i = 0; i < len; ++i) shallow &= std::fabs(loop_gains(*job.lanes, j, i0 + i, pole).fed) <= kShortLoopGain;
    return shallow;
}

template <std::size_t N, std::size_t k0>
void self_loop_any(const ChunkJob& job, const OpStep& step, std::size_t j, std::size_t i0, std::size_t len,
                   State& s, Scratch& sc) noexcept {
    const bool smoothed = loop_smoothed(job, j, i0, len);
    if (loop_shallow(job, j, i0, len)) {
        if (smoothed) self_loop<N, k0, true, true>(job, step, j, i0, len, s, sc);
        else self_loop<N, k0, false, true>(job, step, j, i0, len, s, sc);
    } else {
        if (smoothed) self_loop<N, k0, true, false>(job, step, j, i0, len, s, sc);
        else self_loop<N, k0, false, false>(job, step, j, i0, len, s, sc);
    }
}

// Copies [k0, k0 + N) of the serial stage (k0 fixed at compile time keeps the loops' registers).
template <std::size_t N, std::size_t k0>
void serial_group(const ChunkJob& job, std::size_t i0, std::size_t len, State& s, Scratch& sc) noexcept {
    const std::size_t j = self_loop_of(job);
    if (j < kLoops)
        self_loop_any<N, k0>(job, job.steps[job.serial_begin], j, i0, len, s, sc);
    else
        serial_operators<N, k0>(job, i0, len, s, sc);
}

// Lanes [k0, lanes) in groups of kRegisterLanes.
template <std::size_t k0>
void register_groups(const ChunkJob& job, std::size_t lanes, std::size_t i0, std::size_t len, State& s,
                     Scratch& sc) noexcept {
    serial_group<kRegisterLanes, k0>(job, i0, len, s, sc);
    if constexpr (k0 + kRegisterLanes < kLanes)
        if (k0 + kRegisterLanes < lanes) register_groups<k0 + kRegisterLanes>(job, lanes, i0, len, s, sc);
}

// Groups wider than the build's registers run as several narrower ones, one after the other:
// still far cheaper than vectors that go through memory.
static_assert(kRegisterLanes <= kLanes);

void serial_stage(const ChunkJob& job, std::size_t lanes, std::size_t i0, std::size_t len, State& s,
                  Scratch& sc) noexcept {
    if (lanes <= 2) {
        serial_group<2, 0>(job, i0, len, s, sc);
        return;
    }
    if constexpr (kRegisterLanes >= 4) {
        if (lanes <= 4) {
            serial_group<4, 0>(job, i0, len, s, sc);
            return;
        }
    }
    register_groups<0>(job, lanes, i0, len, s, sc);
}

}  // namespace
}  // namespace tessaphon::voice_detail
