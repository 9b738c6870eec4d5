// Body of the chunk kernel, compiled once per instruction set: the including file defines
// TESSAPHON_CHUNK_FN (the function's name) and CMake gives it the flags of its target.
// Plain loops over arrays of sub-block length, so the compiler vectorises them across time.
// Everything here but that one function has internal linkage and no library templates are
// used: a shared inline copy built with wider instructions could otherwise be linked into
// the portable path.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dsp/voice/operator_chunk.h"
#include "dsp/voice/operator_kernel_common_impl.h"
#include "dsp/voice/operator_loop_impl.h"

namespace tessaphon::voice_detail {
namespace {

struct PassInputs {
    const double* mod;   // modulation reaching the operator (cycles)
    const double* base;  // the fundamental's travel
    const double* ramp;  // 0, 1, 2, ...
    const double* cg;    // carrier gain
    const double* mg;    // modulation gain
    double ph0, a, b;    // phase = mod + ph0 + a base + b ramp
};

// Sine outputs of one operator and copy over a pass: added to the carrier sum, stored as
// modulation (the shorter sine: outside loops its error never circulates, at most it enters a loop as input). kOffset: the phase has an offset term (most operators have none).
template <bool kOffset>
inline void operator_pass(const PassInputs& in, bool carrier, bool modulator, double* __restrict c,
                          double* __restrict o, std::size_t len) noexcept {
    const double* __restrict mod = in.mod;
    const double* __restrict base = in.base;
    const double* __restrict ramp = in.ramp;
    const double* __restrict cg = in.cg;
    const double* __restrict mg = in.mg;
    const double ph0 = in.ph0, a = in.a, b = in.b;
    auto phase = [&](std::size_t i) {
        if constexpr (kOffset) return mod[i] + ph0 + a * base[i] + b * ramp[i];
        else return mod[i] + (ph0 + a * base[i]);
    };
    if (carrier && modulator) {
        for (std::size_t i = 0; i < len; ++i) {
            const double w = sine_poly::sine_short(phase(i));
            c[i] += cg[i] * w;
            o[i] = w * mg[i];
        }
    } else if (carrier) {
        for (std::size_t i = 0; i < len; ++i) c[i] += cg[i] * sine_poly::sine_short(phase(i));
    } else if (modulator) {
        for (std::size_t i = 0; i < len; ++i) o[i] = sine_poly::sine_short(phase(i)) * mg[i];
    }
}

// One operator outside any loop, one copy, frames [i0, i0 + len) of the chunk.
inline void free_operator(const ChunkJob& job, const OpStep& step, std::size_t k, std::size_t i0, std::size_t len,
                          State& s, Scratch& sc) noexcept {
    const std::size_t e = step.op;
    const OperatorLanes& lanes = *job.lanes;
    // The modulation reaching this operator: one source is read in place, several are summed.
    alignas(64) double p[kSub];
    const double* mod = sc.zeros;
    if (step.src_count == 1) {
        mod = sc.out[k][step.src[0]];
    } else if (step.src_count > 1) {
        const double* __restrict first = sc.out[k][step.src[0]];
        for (std::size_t i = 0; i < len; ++i) p[i] = first[i];
        for (std::uint8_t q = 1; q < step.src_count; ++q) {
            const double* __restrict src = sc.out[k][step.src[q]];
            for (std::size_t i = 0; i < len; ++i) p[i] += src[i];
        }
        mod = p;
    }
    s.pm[e][k] = mod[len - 1];

    const double dm = (*job.st.det_mul)[k];
    double ph0 = 0.0, a = 0.0, b = 0.0;
    const double* __restrict base = job.base_cycles + i0;
    if (job.flat_ratio[e] > 0.0) {
        // inc = dt (f r dm + offset) never clamps here, so the phase is closed-form:
        // ph0 + a base[i] + b (i0 + i), added in the pass below.
        a = job.flat_ratio[e] * dm;
        b = step.offset_hz * job.dt;
        ph0 = s.ph[e][k] + b * static_cast<double>(i0);
    } else {
        const double* fr = lanes.freq_ratio[e].data() + i0;
        double acc = s.ph[e][k];
        for (std::size_t i = 0; i < len; ++i) {
            p[i] = mod[i] + acc;
            acc = wrap_cycles(acc + job.dt * positive(fr[i] * dm + step.offset_hz));
        }
        s.ph[e][k] = acc;
        mod = p;
    }
    // One pass from phase to outputs (a = b = ph0 = 0 when the phase is already in mod).
    PassInputs in{mod, base, sc.ramp, lanes.carrier_gain[e].data() + i0, lanes.mod_gain[e].data() + i0, ph0, a, b};
    if (b != 0.0)
        operator_pass<true>(in, step.carrier, step.modulator, sc.csum[k], sc.out[k][e], len);
    else
        operator_pass<false>(in, step.carrier, step.modulator, sc.csum[k], sc.out[k][e], len);
}

}  // namespace

void TESSAPHON_CHUNK_FN(const ChunkJob& job) noexcept {
    const std::size_t copies = job.copies < 1 ? 1 : smaller(job.copies, kCopies);
    const CopyState& st = job.st;
    const bool serial = job.serial_end > job.serial_begin;
    const std::size_t lanes = serial ? padded_lanes(copies) : copies;
    State s;
    for (std::size_t k = 0; k < lanes; ++k) {
        const bool real = k < copies;
        for (std::size_t e = 0; e < 7; ++e) {
            s.ph[e][k] = real ? (*st.phase)[k][e] : 0.0;
            s.pm[e][k] = real ? (*st.prev_mod)[k][e] : 0.0;
            s.dc[e][k] = real ? (*st.dc)[k][e] : 0.0;
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            s.fo[j][k] = real ? (*st.fb_out)[k][j] : 0.0;
            s.fp[j][k] = real ? (*st.fb_prev)[k][j] : 0.0;
            s.lp[j][k] = real ? (*st.fb_smoothed)[k][j] : 0.0;
        }
        s.dm[k] = real ? (*st.det_mul)[k] : 1.0;
    }
    Scratch sc;
    for (std::size_t i = 0; i < kSub; ++i) {
        sc.zeros[i] = 0.0;
        sc.ramp[i] = static_cast<double>(i);
    }
    // Padding lanes read silent sources (only loop members read them).
    for (std::size_t t = job.serial_begin; t < job.serial_end; ++t)
        for (std::uint8_t q = 0; q < job.steps[t].src_count; ++q)
            for (std::size_t k = copies; k < lanes; ++k)
                for (std::size_t i = 0; i < kSub; ++i) sc.out[k][job.steps[t].src[q]][i] = 0.0;
    for (std::size_t i0 = 0; i0 < job.n; i0 += kSub) {
        const std::size_t len = smaller(kSub, job.n - i0);
        // The whole row (a run of vector stores; a run of len frames compiles to a slow rep stos).
        for (std::size_t k = 0; k < lanes; ++k)
            for (std::size_t i = 0; i < kSub; ++i) sc.csum[k][i] = 0.0;
        for (std::size_t k = 0; k < copies; ++k)
            for (std::size_t t = 0; t < job.serial_begin; ++t) free_operator(job, job.steps[t], k, i0, len, s, sc);
        if (serial) serial_stage(job, lanes, i0, len, s, sc);
        for (std::size_t k = 0; k < copies; ++k)
            for (std::size_t t = job.serial_end; t < job.step_count; ++t)
                free_operator(job, job.steps[t], k, i0, len, s, sc);
        for (std::size_t k = 0; k < copies; ++k) {
            const double gl = (*st.pan_l)[k], gr = (*st.pan_r)[k];
            const double* __restrict c = sc.csum[k];
            double* __restrict l = job.sum_l + i0;
            double* __restrict r = job.sum_r + i0;
            for (std::size_t i = 0; i < len; ++i) {
                l[i] += c[i] * gl;
                r[i] += c[i] * gr;
            }
        }
    }

    // Operators read from base_cycles move on by the whole chunk's travel at once.
    const double travel = job.base_cycles[job.n];
    for (std::size_t t = 0; t < job.step_count; ++t) {
        const OpStep& step = job.steps[t];
        const std::size_t e = step.op;
        if (!(job.flat_ratio[e] > 0.0)) continue;
        for (std::size_t k = 0; k < copies; ++k) {
            const double a = job.flat_ratio[e] * (*st.det_mul)[k];
            s.ph[e][k] = wrap_cycles(s.ph[e][k] + a * travel + step.offset_hz * job.dt * static_cast<double>(job.n));
        }
    }
    for (std::size_t k = 0; k < copies; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            (*st.phase)[k][e] = s.ph[e][k];
            (*st.prev_mod)[k][e] = s.pm[e][k];
            (*st.dc)[k][e] = s.dc[e][k];
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            (*st.fb_out)[k][j] = s.fo[j][k];
            (*st.fb_prev)[k][j] = s.fp[j][k];
            (*st.fb_smoothed)[k][j] = s.lp[j][k];
        }
    }
}

}  // namespace tessaphon::voice_detail
