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
#include "dsp/voice/sine_poly.h"

namespace tessaphon::voice_detail {
namespace {

using sine_poly::kRoundMagic;

// x - floor(x) for bounded phases (the same arithmetic as frac in wave.h).
inline double wrap(double x) noexcept {
    const double r = x - ((x + kRoundMagic) - kRoundMagic);  // [-0.5, 0.5]
    return r < 0.0 ? r + 1.0 : r;
}

// sin(2 pi phase), the same arithmetic as sin_cycles in wave.h.
inline double sine(double phase) noexcept {
    const double x = phase - ((phase + kRoundMagic) - kRoundMagic);
    const double a = 0.25 - std::fabs(std::fabs(x) - 0.25);
    const double t = a * a;
    const double t2 = t * t;
    const double p01 = sine_poly::kC1 + sine_poly::kC3 * t;
    const double p23 = sine_poly::kC5 + sine_poly::kC7 * t;
    const double p45 = sine_poly::kC9 + sine_poly::kC11 * t;
    const double p = p01 + t2 * (p23 + t2 * p45);
    return std::copysign(a * p, x);
}

inline double positive(double x) noexcept { return x > 0.0 ? x : 0.0; }
inline std::size_t smaller(std::size_t a, std::size_t b) noexcept { return a < b ? a : b; }

constexpr std::size_t kSub = 32;  // frames per pass: the modulator outputs of every copy stay in L1
constexpr std::size_t kCopies = 7;

struct Scratch {
    alignas(64) double out[kCopies][7][kSub];  // modulator outputs (w times mod gain)
    alignas(64) double csum[kCopies][kSub];    // carrier sum per copy
};

struct State {
    double ph[kCopies][7];  // flat operators: phase at chunk start; others: running phase
    double pm[kCopies][7];
    double dc[kCopies][7];
    double fo[kLoops][kCopies];
    double fp[kLoops][kCopies];
    double lp[kLoops][kCopies];
};

// One operator outside any loop, one copy, frames [i0, i0 + len) of the chunk.
inline void free_operator(const ChunkJob& job, const OpStep& step, std::size_t k, std::size_t i0, std::size_t len,
                          State& s, Scratch& sc) noexcept {
    const std::size_t e = step.op;
    const OperatorLanes& lanes = *job.lanes;
    alignas(64) double p[kSub];
    if (step.src_count == 0) {
        for (std::size_t i = 0; i < len; ++i) p[i] = 0.0;
    } else {
        const double* __restrict first = sc.out[k][step.src[0]];
        for (std::size_t i = 0; i < len; ++i) p[i] = first[i];
        for (std::uint8_t q = 1; q < step.src_count; ++q) {
            const double* __restrict src = sc.out[k][step.src[q]];
            for (std::size_t i = 0; i < len; ++i) p[i] += src[i];
        }
    }
    s.pm[k][e] = p[len - 1];

    const double dm = (*job.st.det_mul)[k];
    double ph0 = 0.0, a = 0.0, b = 0.0;
    const double* __restrict base = job.base_cycles + i0;
    if (job.flat_ratio[e] > 0.0) {
        // inc = dt (f r dm + offset) never clamps here, so the phase is closed-form:
        // ph0 + a base[i] + b (i0 + i), added in the pass below.
        a = job.flat_ratio[e] * dm;
        b = step.offset_hz * job.dt;
        ph0 = s.ph[k][e];
    } else {
        const double* fr = lanes.freq_ratio[e].data() + i0;
        double acc = s.ph[k][e];
        for (std::size_t i = 0; i < len; ++i) {
            p[i] += acc;
            acc = wrap(acc + job.dt * positive(fr[i] * dm + step.offset_hz));
        }
        s.ph[k][e] = acc;
    }
    // One pass from phase to outputs (a = b = ph0 = 0 when the phase is already in p).
    const double* __restrict cg = lanes.carrier_gain[e].data() + i0;
    const double* __restrict mg = lanes.mod_gain[e].data() + i0;
    double* __restrict c = sc.csum[k];
    double* __restrict o = sc.out[k][e];
    auto phase = [&](std::size_t i) { return p[i] + ph0 + a * base[i] + b * static_cast<double>(i0 + i); };
    if (step.carrier && step.modulator) {
        for (std::size_t i = 0; i < len; ++i) {
            const double w = sine(phase(i));
            c[i] += cg[i] * w;
            o[i] = w * mg[i];
        }
    } else if (step.carrier) {
        for (std::size_t i = 0; i < len; ++i) c[i] += cg[i] * sine(phase(i));
    } else if (step.modulator) {
        for (std::size_t i = 0; i < len; ++i) o[i] = sine(phase(i)) * mg[i];
    }
}

// The loop members, sample by sample, copies innermost so their chains overlap.
template <std::size_t N>
void serial_operators(const ChunkJob& job, std::size_t i0, std::size_t len, State& s, Scratch& sc) noexcept {
    const OperatorLanes& lanes = *job.lanes;
    const double* dm = job.st.det_mul->data();
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t f = i0 + i;
        for (std::size_t st = job.serial_begin; st < job.serial_end; ++st) {
            const OpStep& step = job.steps[st];
            const std::size_t e = step.op;
            double m[N] = {};
            for (std::uint8_t q = 0; q < step.src_count; ++q)
                for (std::size_t k = 0; k < N; ++k) m[k] += sc.out[k][step.src[q]][i];
            if (step.head_mask) {
                for (std::size_t j = 0; j < job.loops; ++j) {
                    if (!(step.head_mask & (1u << j))) continue;
                    const double g = lanes.fb_gain[j][f];
                    const double smooth = lanes.fb_smooth[j][f];
                    // The low-passed copy always follows (so a deepening loop finds it ready), but
                    // stays off the sample-to-sample chain while the loop does not use it.
                    for (std::size_t k = 0; k < N; ++k) {
                        const double fed = s.fo[j][k] + s.fp[j][k];
                        const double low = fed + job.tone.smooth_pole * (s.lp[j][k] - fed);
                        m[k] += smooth == 0.0 ? g * fed : g * (fed + smooth * (low - fed));
                        s.lp[j][k] = low;
                    }
                }
            }
            double w[N];
            const double fr = lanes.freq_ratio[e][f];
            for (std::size_t k = 0; k < N; ++k) {
                w[k] = sine(s.ph[k][e] + m[k]);
                s.pm[k][e] = m[k];
                s.ph[k][e] = wrap(s.ph[k][e] + job.dt * positive(fr * dm[k] + step.offset_hz));
            }
            if (step.carrier) {
                const double g = lanes.carrier_gain[e][f];
                if (job.tone.dc_mask & (1u << e)) {
                    for (std::size_t k = 0; k < N; ++k) {
                        const double y = w[k] - s.dc[k][e];
                        s.dc[k][e] += job.tone.dc_coeff * y;
                        sc.csum[k][i] += g * y;
                    }
                } else {
                    for (std::size_t k = 0; k < N; ++k) sc.csum[k][i] += g * w[k];
                }
            }
            if (step.modulator) {
                const double g = lanes.mod_gain[e][f];
                for (std::size_t k = 0; k < N; ++k) sc.out[k][e][i] = w[k] * g;
            }
            if (step.tail_mask) {
                for (std::size_t j = 0; j < job.loops; ++j) {
                    if (!(step.tail_mask & (1u << j))) continue;
                    for (std::size_t k = 0; k < N; ++k) {
                        s.fp[j][k] = s.fo[j][k];
                        s.fo[j][k] = std::fabs(w[k]) < 1e-18 ? 0.0 : w[k];
                    }
                }
            }
        }
    }
}

void serial_stage(const ChunkJob& job, std::size_t i0, std::size_t len, State& s, Scratch& sc) noexcept {
    switch (job.copies) {
        case 1: serial_operators<1>(job, i0, len, s, sc); break;
        case 2: serial_operators<2>(job, i0, len, s, sc); break;
        case 3: serial_operators<3>(job, i0, len, s, sc); break;
        case 4: serial_operators<4>(job, i0, len, s, sc); break;
        case 5: serial_operators<5>(job, i0, len, s, sc); break;
        case 6: serial_operators<6>(job, i0, len, s, sc); break;
        default: serial_operators<7>(job, i0, len, s, sc); break;
    }
}

}  // namespace

void TESSAPHON_CHUNK_FN(const ChunkJob& job) noexcept {
    const std::size_t copies = job.copies < 1 ? 1 : smaller(job.copies, kCopies);
    const CopyState& st = job.st;
    State s;
    for (std::size_t k = 0; k < copies; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            s.ph[k][e] = (*st.phase)[k][e];
            s.pm[k][e] = (*st.prev_mod)[k][e];
            s.dc[k][e] = (*st.dc)[k][e];
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            s.fo[j][k] = (*st.fb_out)[k][j];
            s.fp[j][k] = (*st.fb_prev)[k][j];
            s.lp[j][k] = (*st.fb_smoothed)[k][j];
        }
    }
    Scratch sc;
    for (std::size_t i0 = 0; i0 < job.n; i0 += kSub) {
        const std::size_t len = smaller(kSub, job.n - i0);
        for (std::size_t k = 0; k < copies; ++k)
            for (std::size_t i = 0; i < len; ++i) sc.csum[k][i] = 0.0;
        for (std::size_t k = 0; k < copies; ++k)
            for (std::size_t t = 0; t < job.serial_begin; ++t) free_operator(job, job.steps[t], k, i0, len, s, sc);
        if (job.serial_end > job.serial_begin) serial_stage(job, i0, len, s, sc);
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
            s.ph[k][e] = wrap(s.ph[k][e] + a * travel + step.offset_hz * job.dt * static_cast<double>(job.n));
        }
    }
    for (std::size_t k = 0; k < copies; ++k) {
        for (std::size_t e = 0; e < 7; ++e) {
            (*st.phase)[k][e] = s.ph[k][e];
            (*st.prev_mod)[k][e] = s.pm[k][e];
            (*st.dc)[k][e] = s.dc[k][e];
        }
        for (std::size_t j = 0; j < kLoops; ++j) {
            (*st.fb_out)[k][j] = s.fo[j][k];
            (*st.fb_prev)[k][j] = s.fp[j][k];
            (*st.fb_smoothed)[k][j] = s.lp[j][k];
        }
    }
}

}  // namespace tessaphon::voice_detail
