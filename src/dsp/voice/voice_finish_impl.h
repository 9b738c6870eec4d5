// Body of the finish kernel, compiled once per instruction set: the including file defines
// TESSAPHON_FINISH_FN. Same rules as operator_chunk_impl.h: internal linkage, no library templates.
#include <cmath>
#include <cstddef>

#include "dsp/voice/register_lanes_impl.h"
#include "dsp/voice/sine_poly.h"
#include "dsp/voice/voice_finish.h"

namespace tessaphon::voice_detail {
namespace {

constexpr double kFinishFlush = 1e-24;  // as Svf::kFlush: keeps idle voices out of denormals
constexpr std::size_t kFinishMax = 128;  // longest chunk

inline double flushed(double x) noexcept { return (x < kFinishFlush && x > -kFinishFlush) ? 0.0 : x; }

// Vectors of doubles as wide as the build's registers (GCC/Clang vector extensions): a block of
// eight frames is kParts of them, and the block filter's data flow stays as written.
typedef double VecR __attribute__((vector_size(8 * kRegisterLanes)));
typedef long long MaskR __attribute__((vector_size(8 * kRegisterLanes)));
typedef double Vec2 __attribute__((vector_size(16)));
typedef long long Mask2 __attribute__((vector_size(16)));
constexpr std::size_t kParts = kFilterBlock / kRegisterLanes;
static_assert(kFilterBlock % kRegisterLanes == 0);

// By reference: passing wide vectors by value would tie these helpers to a calling convention.
inline void load_parts(VecR (&v)[kParts], const double* p) noexcept { __builtin_memcpy(&v, p, sizeof v); }

inline void flush_parts(VecR (&v)[kParts]) noexcept {
    for (std::size_t q = 0; q < kParts; ++q) {
        const MaskR tiny = (v[q] < kFinishFlush) & (v[q] > -kFinishFlush);
        v[q] = (VecR)((MaskR)v[q] & ~tiny);
    }
}

inline void flush2(Vec2& v) noexcept {
    const Mask2 tiny = (v < kFinishFlush) & (v > -kFinishFlush);
    v = (Vec2)((Mask2)v & ~tiny);
}

// One stage's block recursion in registers (shared by both channels).
struct StageRun {
    VecR from1[kParts], from2[kParts], tri[kFilterBlock][kParts];
    Vec2 to[kFilterBlock];
    Vec2 col1, col2;  // columns of the block's state matrix
};

inline void load_run(StageRun& r, const FilterBlock& f) noexcept {
    load_parts(r.from1, f.from1);
    load_parts(r.from2, f.from2);
    for (std::size_t j = 0; j < kFilterBlock; ++j) load_parts(r.tri[j], f.tri[j]);
    for (std::size_t j = 0; j < kFilterBlock; ++j) r.to[j] = Vec2{f.to1[j], f.to2[j]};
    r.col1 = Vec2{f.a_block[0], f.a_block[2]};
    r.col2 = Vec2{f.a_block[1], f.a_block[3]};
}

// Eight frames of one stage and channel, in place: the state's chain is two multiply-adds.
inline void block_step(const StageRun& r, Vec2& s, double* xy) noexcept {
    static_assert(kFilterBlock == 8);
    VecR out[kParts];
    for (std::size_t q = 0; q < kParts; ++q) out[q] = r.from1[q] * s[0] + r.from2[q] * s[1];
    // The inputs' share of the next state, in two halves, off the state's chain.
    Vec2 in_a = r.to[0] * xy[0], in_b = r.to[1] * xy[1];
    for (std::size_t j = 2; j < 8; j += 2) {
        in_a += r.to[j] * xy[j];
        in_b += r.to[j + 1] * xy[j + 1];
    }
    // tri[j] is zero before frame j: a part only takes the inputs up to its last frame.
    for (std::size_t q = 0; q < kParts; ++q)
        for (std::size_t j = 0; j < (q + 1) * kRegisterLanes; ++j) out[q] += r.tri[j][q] * xy[j];
    s = (in_a + in_b) + (r.col1 * s[0] + r.col2 * s[1]);
    flush2(s);
    flush_parts(out);
    __builtin_memcpy(xy, &out, sizeof out);
}

// The frames after the last whole block, one at a time.
inline void frame_steps(const FilterBlock& f, double* st, double* xy, std::size_t from, std::size_t n) noexcept {
    double s1 = st[0], s2 = st[1];
    for (std::size_t i = from; i < n; ++i) {
        const double xi = xy[i];
        const double yi = f.c[0] * s1 + f.c[1] * s2 + f.d * xi;
        const double n1 = f.a[0] * s1 + f.a[1] * s2 + f.b[0] * xi;
        const double n2 = f.a[2] * s1 + f.a[3] * s2 + f.b[1] * xi;
        s1 = flushed(n1);
        s2 = flushed(n2);
        xy[i] = flushed(yi);
    }
    st[0] = s1;
    st[1] = s2;
}

// Every stage and channel over n frames, in place, block by block in one pass so the (up to
// four) state chains overlap; stage 2 takes each block right after stage 1 has made it.
void filter_stages(const FinishJob& job, double* xl, double* xr, std::size_t n) noexcept {
    const bool two = job.stage2 != nullptr;
    StageRun r1, r2;
    load_run(r1, *job.stage1);
    if (two) load_run(r2, *job.stage2);
    Vec2 s[4];
    for (std::size_t k = 0; k < 4; ++k) s[k] = Vec2{job.state[k][0], job.state[k][1]};
    const std::size_t whole = n - n % kFilterBlock;
    for (std::size_t i = 0; i < whole; i += kFilterBlock) {
        block_step(r1, s[0], xl + i);
        if (job.stereo) block_step(r1, s[1], xr + i);
        if (two) {
            block_step(r2, s[2], xl + i);
            if (job.stereo) block_step(r2, s[3], xr + i);
        }
    }
    for (std::size_t k = 0; k < 4; ++k) {
        job.state[k][0] = s[k][0];
        job.state[k][1] = s[k][1];
    }
    frame_steps(*job.stage1, job.state[0], xl, whole, n);
    if (job.stereo) frame_steps(*job.stage1, job.state[1], xr, whole, n);
    if (two) {
        frame_steps(*job.stage2, job.state[2], xl, whole, n);
        if (job.stereo) frame_steps(*job.stage2, job.state[3], xr, whole, n);
    }
}

}  // namespace

void TESSAPHON_FINISH_FN(const FinishJob& job) noexcept {
    const std::size_t n = job.n < kFinishMax ? job.n : kFinishMax;
    alignas(64) double xl[kFinishMax];
    alignas(64) double xr[kFinishMax];
    const double* __restrict g = job.am_gain;
    if (job.sub > 0.0) {
        const double s0 = *job.sub_phase;
        const double* __restrict cyc = job.cycles;
        alignas(64) double sub[kFinishMax];  // one sine for both channels
        for (std::size_t i = 0; i < n; ++i) sub[i] = job.sub * sine_poly::sine(s0 + 0.5 * cyc[i]);
        for (std::size_t i = 0; i < n; ++i) xl[i] = (job.sum_l[i] + sub[i]) * g[i];
        if (job.stereo)
            for (std::size_t i = 0; i < n; ++i) xr[i] = (job.sum_r[i] + sub[i]) * g[i];
        *job.sub_phase = sine_poly::wrap_cycles(s0 + 0.5 * cyc[n]);
    } else {
        for (std::size_t i = 0; i < n; ++i) xl[i] = job.sum_l[i] * g[i];
        if (job.stereo)
            for (std::size_t i = 0; i < n; ++i) xr[i] = job.sum_r[i] * g[i];
    }
    filter_stages(job, xl, xr, n);
    const double* yr = job.stereo ? xr : xl;
    const double* __restrict amp = job.amp;
    float* __restrict left = job.left;
    float* __restrict right = job.right;
    for (std::size_t i = 0; i < n; ++i) {
        left[i] += static_cast<float>(amp[i] * xl[i]);
        right[i] += static_cast<float>(amp[i] * yr[i]);
    }
}

}  // namespace tessaphon::voice_detail
