// The refresh operations shared by apply_param, LoadPatch and note_on.
#include <algorithm>
#include <cmath>
#include <memory_resource>

#include "engine/engine.h"
#include "graph/graph.h"

namespace tessaphon {

namespace {
// Time constant in seconds: about 63% of a change is done after 20 ms and 95% after 60 ms.
constexpr double kFmTau = 0.02;

// Set-target on a voice Param. A voice reads some Params only while they matter
// (an inactive operator's level, an unused loop), and a Param folds heard events
// away only as it is read; reading it at now first (times never go backwards:
// the voice rendered up to now) lets repeated edits reuse the reserved events
// instead of growing the list on the audio thread.
void glide(Param& p, double value, double t, double tau) noexcept {
    p.value_at(t);
    p.set_target_at(value, t, tau);
}
}  // namespace

// The null upstream resource throws rather than turning to the heap, so graph_spill must have room
// for the whole parse tree. Run this before refresh_fm or apply_lfo_routing, which work from
// graph_cache.
void Engine::recompile_graph() noexcept {
    // audio thread: the parse tree spills into storage reserved at construction, never the heap.
    std::pmr::monotonic_buffer_resource spill(graph_spill.data(), graph_spill.size(), std::pmr::null_memory_resource());
    graph_cache = compile_graph(parse_graph(params.str_(Key::algoGraph), &spill));
}

// Operators count from 1, and any other number gives 0. In "am" mode the operators that are not
// carriers are silenced. The key is found by adding k - 1 to lvl1, so the six level keys must stay
// consecutive in the enum.
double Engine::op_level(int k) const noexcept {
    if (k < 1 || k > 6) return 0.0;
    if (params.str_(Key::mode) == "am" && !graph_cache.is_carrier[static_cast<std::size_t>(k)]) return 0.0;
    return params.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k - 1));
}

// Scales the LFO by the strength of the active modulators. One modulator at level 50 adds 0.5 *
// 0.5 * 13 = 3.25; with the amount at 100 the result is 3.25 * 0.8 = 2.6. Any destination other
// than "index" gives 0, as does "am" mode.
double Engine::lfo_idx_gain_for(int n) const noexcept {
    const Key dest = n == 1 ? Key::lfoDest : Key::lfo2Dest;
    const Key amount = n == 1 ? Key::lfoAmt : Key::lfo2Amt;
    if (params.str_(dest) != "index" || params.str_(Key::mode) == "am") return 0.0;
    double s = 0.0;
    bool any = false;
    for (int k = 1; k <= 6; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        if (!graph_cache.is_active[ks] || graph_cache.is_carrier[ks]) continue;
        const double l = params.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k - 1)) / 100.0;
        s += l * l * 13.0;
        any = true;
    }
    // Without an active modulator the sum counts as 1, so an amount of 100 still gives 0.8.
    if (!any) s = 1.0;
    return params.num(amount) / 100.0 * s * 0.8;
}

void Engine::refresh_fm() noexcept {
    const double t = now();
    const P& p = params;
    const double fm_off = p.num(Key::fmOffset);
    const double uni_r = std::round(p.num(Key::uni));
    // The negated comparison also catches NaN, which keeps the cast in range: 0 and NaN become 1,
    // and 9 becomes 7.
    const auto uni = static_cast<std::uint8_t>(!(uni_r >= 1.0) ? 1.0 : std::min(uni_r, 7.0));
    // has() separates a missing value from a zero: a detune of 0 stays 0, and only an absent one
    // becomes 14.
    const double det = p.has(Key::det) ? p.num(Key::det) : 14.0;
    const double width = p.has(Key::width) ? p.num(Key::width) / 100.0 : 0.6;
    const double sub = p.num(Key::sub) / 100.0;
    std::array<double, 6> ratio{}, level{};
    for (int k = 1; k <= 6; ++k) {
        const double r = p.num(static_cast<Key>(static_cast<int>(Key::ratio1) + k - 1));
        // A ratio of 0 is taken as 1.
        ratio[static_cast<std::size_t>(k - 1)] = r == 0.0 ? 1.0 : r;
        level[static_cast<std::size_t>(k - 1)] = op_level(k);
    }
    const double idx1 = lfo_idx_gain_for(1), idx2 = lfo_idx_gain_for(2);
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        v.graph = graph_cache;
        glide(v.fm_offset, fm_off, t, kFmTau);
        // Loop depth is a percentage of 3.2, so 50 becomes 1.6.
        for (std::size_t l = 0; l < 4; ++l)
            glide(v.fb[l], static_cast<double>(graph_cache.loop_depth[l]) / 100.0 * 3.2, t, kFmTau);
        v.unison = uni;
        // These three do not pass through glide, so they are read at t here, before
        // set_unison_live receives the new values.
        v.det.value_at(t);
        v.width.value_at(t);
        v.sub.value_at(t);
        v.set_unison_live(det, width, sub);
        for (std::size_t k = 0; k < 6; ++k) {
            glide(v.ratio[k], ratio[k], t, kFmTau);
            glide(v.level[k], level[k], t, kFmTau);
        }
        glide(v.lfo_idx1, idx1, t, 0.03);
        glide(v.lfo_idx2, idx2, t, 0.03);
    }
}

void Engine::refresh_am() noexcept {
    const double t = now();
    const P& p = params;
    const bool ratio = p.str_(Key::amTrack) == "ratio";
    // Offset and depth add up to 1: an amDepth of 60 gives a depth of 0.3 and an offset of 0.7. In
    // "fm" mode the depth is 0 and the offset 1, which leaves the level unmodulated.
    const double a = p.str_(Key::mode) == "fm" ? 0.0 : p.num(Key::amDepth) / 100.0 * 0.5;
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        // In "ratio" tracking each voice has its own rate, taken from its note through the tuning.
        // The floor of 0.01 also covers a key for which the tuning gives 0 Hz.
        const double rate = ratio ? std::max(tuning.hz(v.note) * p.num(Key::amRatio), 0.01) : p.num(Key::amRateHz);
        glide(v.am_rate, rate, t, kFmTau);
        glide(v.am_offset, std::max(1.0 - a, 0.0), t, kFmTau);
        glide(v.am_depth, a, t, kFmTau);
    }
}

void Engine::refresh_wave() noexcept {
    // The kWaveSh shape is not passed on to the oscillators; all three selectors replace it with a
    // sine.
    auto code = [](std::string_view name) noexcept {
        const std::uint8_t c = wave_from(name);
        return c == kWaveSh ? kWaveSine : c;
    };
    const std::uint8_t am = code(params.str_(Key::amWave));
    const std::uint8_t car = code(params.str_(Key::carrierWave));
    const std::uint8_t fm = code(params.str_(Key::fmWave));
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        v.am_wave = am;
        v.carrier_wave = car;
        v.fm_wave = fm;
    }
}

void Engine::refresh_flt() noexcept {
    const double t = now();
    // Voices due to start more than 1 ms from now are skipped, because the update would be timed
    // at now(), before their note begins.
    for (std::size_t i = 0; i < voice_count_; ++i)
        if (t + 0.001 >= voice(i).start) configure_voice_filter(i, false);
}

// With at_start the settings are timed at v.start, which the caller must have set; otherwise they
// apply from now().
void Engine::configure_voice_filter(std::size_t i, bool at_start) noexcept {
    if (i >= voice_count_) return;
    Voice& v = voice(i);
    const P& p = params;
    const std::string& type = p.str_(Key::fltType);
    // An unrecognised type falls back to the plain lowpass.
    const std::uint8_t mode = type == "lp24" ? kFltLp24 : type == "bandpass" ? kFltBandpass
                              : type == "highpass" ? kFltHighpass : kFltLowpass;
    const double atk = p.num(Key::fltEnvAtk), dec = p.num(Key::fltEnvDec);
    // Key tracking pivots on note 60: note 72 passes 12 times keyTrk, note 48 minus 12 times. An
    // attack or decay of exactly 0 is replaced by 0.005 or 0.25.
    v.configure_filter(mode, at_start, p.num(Key::cutoff), p.num(Key::res),
                       p.num(Key::keyTrk) * (static_cast<double>(v.note) - 60.0), p.num(Key::fltEnvAmt),
                       atk == 0.0 ? 0.005 : atk, dec == 0.0 ? 0.25 : dec, p.num(Key::fltEnvSus),
                       at_start ? v.start : now());
}

void Engine::sync_mic_filter() noexcept {
    const double t = now();
    const std::string& type = params.str_(Key::fltType);
    // There is no separate "lp24" case here, so the microphone filter uses its ordinary lowpass
    // for it.
    mic_filter.set_kind(type == "highpass" ? BiquadKind::highpass
                        : type == "bandpass" ? BiquadKind::bandpass : BiquadKind::lowpass);
    mic_cutoff.set_target_at(params.num(Key::cutoff), t, 0.02);
    mic_q.set_target_at(params.num(Key::res), t, 0.02);
}

void Engine::set_character() noexcept {
    for (Character& c : character) c.set(params.str_(Key::charType), params.num(Key::drive));
}

void Engine::set_tilt() noexcept {
    for (Tilt& t : tilt) t.set(params.num(Key::tilt));
}

void Engine::apply_lfo_routing() noexcept {
    // Clearing all gains first keeps an LFO from still driving the destination it has just left.
    lfo_gain = LfoGains{};
    for (int n = 0; n < 2; ++n) {
        const double a = params.num(n == 0 ? Key::lfoAmt : Key::lfo2Amt) / 100.0;
        const std::string& dest = params.str_(n == 0 ? Key::lfoDest : Key::lfo2Dest);
        // The amount is a percentage of each destination's reach: 50 gives 75 for pitch and 1800
        // for the filter. "index" matches no branch, since it is handled per voice below.
        if (dest == "pitch") lfo_gain.pitch[n] = a * 150.0;
        else if (dest == "depth") lfo_gain.depth[n] = a * 0.5;
        else if (dest == "filter") lfo_gain.filter[n] = a * 3600.0;
        else if (dest == "tremolo") lfo_gain.amp[n] = a * 0.45;
    }
    const double t = now();
    // For an LFO not routed to "index" this gives 0, so the loop also fades out the index
    // modulation of a route that was just changed.
    const double idx1 = lfo_idx_gain_for(1), idx2 = lfo_idx_gain_for(2);
    for (std::size_t i = 0; i < voice_count_; ++i) {
        glide(voice(i).lfo_idx1, idx1, t, 0.02);
        glide(voice(i).lfo_idx2, idx2, t, 0.02);
    }
}

}  // namespace tessaphon
