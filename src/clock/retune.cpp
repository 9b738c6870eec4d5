// Slide retune, accent kick and drift on one voice.
#include "clock/retune.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

namespace {
// Far beyond any performance: evaluates a Param after its last scheduled event.
constexpr double kEndOfTime = 1e12;
}

double final_value(const Param& param) noexcept { return param.eval(kEndOfTime); }

void retune_voice(Voice& v, const P& patch, float note, double hz, double t, double glide) noexcept {
    const double f = hz;
    // Anchor both glides at t: a ramp runs from the previous event, which
    // without the anchor would be the note's start, turning the slide into a jump.
    const double f_from = v.freq.eval(t);
    v.freq.cancel_and_hold(t);
    v.freq.set_value_at(f_from, t);
    v.freq.linear_ramp_to(f, t + glide);
    const double r = patch.str_(Key::amTrack) == "ratio" ? std::max(f * patch.num(Key::amRatio), 0.01)
                                                         : patch.num(Key::amRateHz);
    const double r_from = v.am_rate.eval(t);
    v.am_rate.cancel_and_hold(t);
    v.am_rate.set_value_at(r_from, t);
    v.am_rate.linear_ramp_to(r, t + glide);
    v.note = note;
}

void accent_kick(double t, Voice& v, const P& patch) noexcept {
    const double cur = v.flt_sus_target;
    const double amt = patch.num(Key::fltEnvAmt);
    const double peak = std::max(v.kt_cents + amt + 250.0, cur + 700.0);
    // A fresh note's filter attack is a linear ramp, which would run straight over a kick that
    // starts inside it: kick from the top of the ramp instead.
    double at = t;
    if (amt != 0.0) {
        const double atk = patch.num(Key::fltEnvAtk) == 0.0 ? 0.005 : patch.num(Key::fltEnvAtk);
        at = std::max(t, v.start + std::max(atk, 0.001));
    }
    // The release (scheduled with the note) has the last word on the filter.
    if (v.released_by(at)) return;
    for (Param* env : {&v.flt_env1, &v.flt_env2}) {
        env->set_target_at(peak, at, 0.005);
        if (!v.released_by(at + 0.05)) env->set_target_at(cur, at + 0.05, 0.08);
    }
}

void drift_apply_voice(Voice& v, const P& patch, const std::array<double, 4>& offsets, double t) noexcept {
    if (v.released_by(t)) return;
    const bool am = patch.str_(Key::mode) == "am";
    static constexpr Key kLevels[4] = {Key::lvl1, Key::lvl2, Key::lvl3, Key::lvl4};
    for (int k = 1; k <= 4; ++k) {
        // The voice reads only the operators its routing uses; a routing change rewrites all six.
        if (!v.graph.is_active[static_cast<std::size_t>(k)]) continue;
        double level = 0.0;
        // In "am" only the carriers of the routing the voice plays sound.
        if (am && !v.graph.is_carrier[static_cast<std::size_t>(k)]) {
            level = 0.0;
        } else {
            const Key key = kLevels[k - 1];
            const double l = patch.num(key);
            if (patch.holds_num(key) && l > 0.0) level = std::clamp(l + offsets[k - 1], 0.0, 100.0);
        }
        v.level[k - 1].set_value_at(level, t);
    }
}

}  // namespace tessaphon
