// Voice filter settings and live unison edits: scheduled as Param events, never applied abruptly.
#include <algorithm>
#include <cmath>

#include "params/param_block.h"
#include "dsp/voice/voice.h"
#include "dsp/voice/voice_finish.h"

namespace tessaphon {

void Voice::configure_filter(std::uint8_t mode, bool at_start, double cutoff, double res, double kt,
                             double env_amt, double atk, double dec, double sus, double time) noexcept {
    flt_mode = mode <= kFltHighpass ? mode : kFltLowpass;
    const BiquadKind stage1 = flt_mode == kFltBandpass   ? BiquadKind::bandpass
                              : flt_mode == kFltHighpass ? BiquadKind::highpass
                                                         : BiquadKind::lowpass;
    filter[0].set_kind(stage1);
    filter[1].set_kind(stage1);
    designed_for_ = DesignInputs{};  // the next block designs afresh
    // "lp24": a gentle first stage (-5.3 dB) and the user resonance on the second.
    const double res1 = flt_mode == kFltLp24 ? -5.3 : res;
    const double res2 = flt_mode == kFltLp24 ? res : -5.3;
    const double sus_target = kt + env_amt * sus / 100.0;

    if (at_start) {
        cutoff1.set_value_at(cutoff, time);
        cutoff2.set_value_at(cutoff, time);
        q1.set_value_at(res1, time);
        q2.set_value_at(res2, time);
        for (Param* env : {&flt_env1, &flt_env2}) {
            env->drop_from(time);
            env->set_value_at(kt, time);
            if (env_amt != 0.0) {
                const double peak_time = time + std::max(atk, 0.001);
                env->linear_ramp_to(kt + env_amt, peak_time);
                env->set_target_at(sus_target, peak_time, std::max(dec / 3.0, 0.005));
            }
        }
        kt_cents = kt;
        flt_sus_target = sus_target;
        return;
    }

    constexpr double kTau = 0.02;
    cutoff1.set_target_at(cutoff, time, kTau);
    cutoff2.set_target_at(cutoff, time, kTau);
    q1.set_target_at(res1, time, kTau);
    q2.set_target_at(res2, time, kTau);
    if (time + 0.001 < start) return;  // the note's own envelope has not begun
    if (std::fabs(kt - kt_cents) < 0.5 && std::fabs(sus_target - flt_sus_target) < 0.5) return;
    kt_cents = kt;
    flt_sus_target = sus_target;
    for (Param* env : {&flt_env1, &flt_env2}) {
        env->cancel_and_hold(time);
        env->set_target_at(sus_target, time, 0.03);
    }
}

void Voice::set_unison_live(double det_cents, double width_amount, double sub_level) noexcept {
    constexpr double kTau = 0.02;
    det.set_target_at(det_cents, clock, kTau);
    width.set_target_at(width_amount, clock, kTau);
    sub.set_target_at(sub_level, clock, kTau);
}

namespace voice_detail {

// The tick as a linear system in the integrators s = (ic1, ic2):
//   band = m1 ic1 - m2 ic2 + m2 x,  low = m2 ic1 + (1 - m3) ic2 + m3 x,
//   s' = (2 band - ic1, 2 low - ic2),  y = mix_x x + mix_band band + mix_low low,
// then stepped kFilterBlock frames at a time by powers of its matrix.
void design_filter_block(const Svf& filter, FilterBlock& out) noexcept {
    constexpr std::size_t B = kFilterBlock;
    const Svf::Design d = filter.design();
    const double a[4] = {2.0 * d.m1 - 1.0, -2.0 * d.m2, 2.0 * d.m2, 1.0 - 2.0 * d.m3};
    const double b[2] = {2.0 * d.m2, 2.0 * d.m3};
    const double c[2] = {d.mix_band * d.m1 + d.mix_low * d.m2, -d.mix_band * d.m2 + d.mix_low * (1.0 - d.m3)};
    std::copy(a, a + 4, out.a);
    std::copy(b, b + 2, out.b);
    std::copy(c, c + 2, out.c);
    out.d = d.mix_x + d.mix_band * d.m2 + d.mix_low * d.m3;

    // from[k] = C A^k; h[0] = D, h[m] = C A^(m - 1) B.
    double row[2] = {c[0], c[1]};
    double h[B];
    h[0] = out.d;
    for (std::size_t k = 0; k < B; ++k) {
        out.from1[k] = row[0];
        out.from2[k] = row[1];
        if (k + 1 < B) h[k + 1] = row[0] * b[0] + row[1] * b[1];
        const double r0 = row[0] * a[0] + row[1] * a[2];
        const double r1 = row[0] * a[1] + row[1] * a[3];
        row[0] = r0;
        row[1] = r1;
    }
    for (std::size_t j = 0; j < B; ++j)
        for (std::size_t k = 0; k < B; ++k) out.tri[j][k] = k >= j ? h[k - j] : 0.0;

    // to[j] = A^(B - 1 - j) B, and A^B.
    double col[2] = {b[0], b[1]};
    double p[4] = {1.0, 0.0, 0.0, 1.0};
    for (std::size_t j = B; j-- > 0;) {
        out.to1[j] = col[0];
        out.to2[j] = col[1];
        const double v0 = a[0] * col[0] + a[1] * col[1];
        const double v1 = a[2] * col[0] + a[3] * col[1];
        col[0] = v0;
        col[1] = v1;
        const double q[4] = {a[0] * p[0] + a[1] * p[2], a[0] * p[1] + a[1] * p[3], a[2] * p[0] + a[3] * p[2],
                             a[2] * p[1] + a[3] * p[3]};
        std::copy(q, q + 4, p);
    }
    std::copy(p, p + 4, out.a_block);
}

}  // namespace voice_detail

}  // namespace tessaphon
