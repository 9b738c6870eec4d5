// Voice filter settings and live unison edits: scheduled as Param events, never applied abruptly.
#include <algorithm>
#include <cmath>

#include "params/param_block.h"
#include "dsp/voice/voice.h"

namespace tessaphon {

void Voice::configure_filter(std::uint8_t mode, bool at_start, double cutoff, double res, double kt,
                             double env_amt, double atk, double dec, double sus, double time) noexcept {
    flt_mode = mode <= kFltHighpass ? mode : kFltLowpass;
    const BiquadKind stage1 = flt_mode == kFltBandpass   ? BiquadKind::bandpass
                              : flt_mode == kFltHighpass ? BiquadKind::highpass
                                                         : BiquadKind::lowpass;
    filter[0].set_kind(stage1);
    filter[1].set_kind(stage1);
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

}  // namespace tessaphon
