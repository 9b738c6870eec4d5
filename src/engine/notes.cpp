// Note starts and releases: voice limits and stealing, glide, unison and the
// envelopes of a new voice. Audio thread throughout.
#include <algorithm>
#include <cmath>

#include "clock/retune.h"
#include "engine/engine.h"

namespace tessaphon {

namespace {

constexpr double kFloorAmp = 0.0001;
constexpr double kPeakPerVelocity = 0.32;
constexpr std::size_t kLimitScan = 32;

// Index of the earliest-starting voice among the first `scan` that passes `ok`;
// ties keep the earlier index. Returns `scan` when none does.
template <class Pred>
std::size_t earliest(const Engine& e, std::size_t scan, Pred ok) noexcept {
    std::size_t best = scan;
    for (std::size_t i = 0; i < scan; ++i) {
        if (!ok(e.voice(i))) continue;
        if (best == scan || e.voice(i).start < e.voice(best).start) best = i;
    }
    return best;
}

// Soft limit: release the oldest non-sequencer voice; hard limit (soft + 6):
// drop the oldest voice at once.
void enforce_voice_limit(Engine& e) noexcept {
    const double t = e.now();
    const double uni = e.params.num(Key::uni);
    const long u = std::lround(uni);
    const std::size_t soft = (u < 4) ? 10 : 6;  // 0 rounds below 4 too

    if (e.voice_count() >= soft) {
        const std::size_t scan = std::min(e.voice_count(), kLimitScan);
        std::size_t victim = earliest(e, scan, [t](const Voice& v) {
            return !v.released_by(t) && tag_kind(v.tag) != TagKind::Seq;
        });
        if (victim == scan) victim = earliest(e, scan, [t](const Voice& v) { return !v.released_by(t); });
        if (victim < scan) e.release_voice_at(victim, 0.02, 0.0);
    }
    if (e.voice_count() >= soft + 6) {
        const std::size_t scan = std::min(e.voice_count(), kLimitScan);
        const std::size_t victim = earliest(e, scan, [](const Voice&) { return true; });
        if (victim < scan) e.remove_voice(victim);
    }
}

}  // namespace

void Engine::note_on(std::uint64_t tag, float note, float velocity, double at) noexcept {
    const P& p = params;
    const double t_now = now();
    const double start = std::max(at, t_now);

    // One key never stacks voices: the previous voice of this tag fades fast.
    for (std::size_t i = voice_count_; i-- > 0;) {
        if (tags_match(voice(i).tag, tag)) {
            release_voice_at(i, 0.015, 0.0);
            break;
        }
    }
    enforce_voice_limit(*this);

    const double freq = tuning.hz(note);
    if (freq <= 0.0) return;  // a key the tuning leaves unmapped does not sound
    const double g = p.num(Key::glide);
    const bool gliding = g > 0.001;
    const double glide_from = (last_freq > 0.0 && gliding) ? last_freq : freq;

    VoiceConfig cfg;
    const long uni = std::lround(p.num(Key::uni));
    cfg.unison = static_cast<std::uint8_t>(std::clamp(uni, 1L, 7L));
    cfg.det = p.has(Key::det) ? p.num(Key::det) : 14.0;
    cfg.width = (p.has(Key::width) ? p.num(Key::width) : 60.0) / 100.0;
    cfg.sub = p.num(Key::sub) / 100.0;
    cfg.graph = graph_cache;
    for (std::size_t k = 0; k < kMaxLoops; ++k) cfg.loop_depth[k] = graph_cache.loop_depth[k] / 100.0 * 3.2;
    static constexpr Key kRatios[6] = {Key::ratio1, Key::ratio2, Key::ratio3, Key::ratio4, Key::ratio5, Key::ratio6};
    for (int k = 0; k < 6; ++k) {
        const double r = p.num(kRatios[k]);
        cfg.ratio[k] = r == 0.0 ? 1.0 : r;
        cfg.level[k] = op_level(k + 1);
    }
    cfg.fm_offset = p.num(Key::fmOffset);
    cfg.sr = sr;
    cfg.freq = freq;
    cfg.glide_from = glide_from;
    cfg.glide = g;
    cfg.start = start;
    cfg.tag = tag;
    auto code = [](std::uint8_t c) { return c == 4 ? std::uint8_t{0} : c; };
    cfg.carrier_wave = code(wave_from(p.str_(Key::carrierWave)));
    cfg.fm_wave = code(wave_from(p.str_(Key::fmWave)));

    const std::uint8_t slot = take_free_slot();
    Voice& v = pool[slot];
    v.init(cfg);
    v.note = note;  // the key played, whatever pitch the tuning gives it
    // The expression its key already has (an MPE controller sends it before the note).
    aim_expression(v);
    v.expr.snap();
    // New voices take the current AM wave too, not only those alive when it was edited.
    v.am_wave = code(wave_from(p.str_(Key::amWave)));

    // AM rate, gliding with the pitch when it tracks the note.
    double am_target, am_start;
    if (p.str_(Key::amTrack) == "ratio") {
        am_target = std::max(freq * p.num(Key::amRatio), 0.01);
        am_start = std::max(glide_from * p.num(Key::amRatio), 0.01);
    } else {
        am_target = am_start = p.num(Key::amRateHz);
    }
    v.am_rate.set_value_at(am_start, start);
    if (gliding && std::fabs(am_start - am_target) > 0.01) v.am_rate.linear_ramp_to(am_target, start + g);

    // Pitch envelope (cents), decaying to 0.
    const double pitch_amt = p.num(Key::pitchAmt);
    if (pitch_amt != 0.0) {
        const double dec = p.num(Key::pitchDec);
        v.pitch.set_value_at(pitch_amt, start);
        v.pitch.set_target_at(0.0, start, dec == 0.0 ? 0.0375 : std::max(dec * 0.25, 0.005));
    } else {
        v.pitch.set_value_at(0.0, start);
    }

    // FM index envelope (radians).
    const bool am_mode = p.str_(Key::mode) == "am";
    v.index_env.set_value_at(0.0, start);
    if (!am_mode) {
        const double peak = p.num(Key::fmEnvAmt) / 100.0 * 12.0;
        const double a = std::max(p.num(Key::fmEnvAtk), 0.001);
        if (peak >= 0.01) {
            v.index_env.linear_ramp_to(peak, start + a);
            v.index_env.set_target_at(0.0, start + a, std::max(p.num(Key::fmEnvDec) / 3.0, 0.005));
        }
    }

    v.lfo_idx1.set_value_at(lfo_idx_gain_for(1), start);
    v.lfo_idx2.set_value_at(lfo_idx_gain_for(2), start);

    // Amplitude envelope.
    const double peak = velocity * kPeakPerVelocity;
    const double sus_level = std::max(p.num(Key::sus) * peak / 100.0, kFloorAmp);
    const double atk = std::max(p.num(Key::atk), 0.001);
    v.amp.set_value_at(kFloorAmp, t_now);
    v.amp.set_value_at(kFloorAmp, start);
    v.amp.linear_ramp_to(peak, start + atk);
    v.amp.set_target_at(sus_level, start + atk, std::max(p.num(Key::dec) / 3.0, 0.01));

    push_voice(slot, static_cast<float>(peak));
    const std::size_t index = voice_count_ - 1;

    // AM gain swings between 1 - 2a and 1.
    const double a = p.str_(Key::mode) == "fm" ? 0.0 : p.num(Key::amDepth) / 100.0 * 0.5;
    v.am_offset.set_value_at(std::max(1.0 - a, 0.0), start);
    v.am_depth.set_value_at(a, start);

    configure_voice_filter(index, true);

    last_freq = freq;
    last_note = note;
}

void Engine::release_voice_at(std::size_t i, double rel, double at, bool cut_release) noexcept {
    if (i >= voice_count_) return;
    Voice& v = voice(i);
    const double t = std::max(now(), at);
    const double end = t + std::max(rel * 1.7, 0.06) + 0.08;
    // A release already under way stands, unless a quicker fade must cut it (panic and friends).
    // A release scheduled for later is replaced by this earlier one.
    if (v.released_by(t) && (!cut_release || end >= v.release_end)) return;
    const double tc = std::max(rel * 0.25, 0.004);
    v.amp.cancel_and_hold(t);
    v.amp.set_target_at(kFloorAmp, t, tc);
    const double kt = params.num(Key::keyTrk) * (static_cast<double>(v.note) - 60.0);
    for (Param* env : {&v.flt_env1, &v.flt_env2}) {
        env->cancel_and_hold(t);
        env->set_target_at(kt, t, tc);
    }
    v.release_end = end;
    v.release_at = std::min(v.release_at, t);
}

void Engine::release_tag(std::uint64_t tag, double rel, double at) noexcept {
    for (std::size_t i = voice_count_; i-- > 0;) {
        if (tags_match(voice(i).tag, tag)) {
            release_voice_at(i, rel, at);
            return;
        }
    }
}

void Engine::live_sus_retarget() noexcept {
    const double t = now();
    const double sus = params.num(Key::sus);
    const double atk = params.num(Key::atk);
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        // Voices with a release on the way keep it (cancelling here would drop a scheduled one).
        if (v.release_scheduled() || t - v.start < atk + 0.05) continue;
        v.amp.cancel_and_hold(t);
        v.amp.set_target_at(std::max(sus * voice_peaks[i] / 100.0, kFloorAmp), t, 0.08);
    }
}

}  // namespace tessaphon
