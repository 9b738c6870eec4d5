// Keys going down and up: poly notes, the mono / legato voice and its key
// stack, the sustain pedal's held-back key-ups and HOLD. Audio thread.
#include <algorithm>
#include <cmath>

#include "clock/retune.h"
#include "engine/engine.h"

namespace tessaphon {

namespace {
// The tag carries no key number, so release_tag(kMonoTag, ...) finds the mono voice whatever key
// it has moved to since it started.
constexpr std::uint64_t kMonoTag = make_tag(TagKind::Mono);

bool is_mono_mode(const std::string& v_mode) noexcept { return v_mode == "mono" || v_mode == "legato"; }

// Searches from the highest index down. Without a mono voice it returns voice_count(), which is
// not a valid index, so the caller must test the result before using it.
std::size_t newest_mono(const Engine& e) noexcept {
    for (std::size_t i = e.voice_count(); i-- > 0;)
        if (tag_kind(e.voice(i).tag) == TagKind::Mono) return i;
    return e.voice_count();
}
}  // namespace

// The key enters keys_down before the mode branches, so it is recorded even when the sequencer or
// arpeggiator takes it and no voice starts here.
void Engine::key_down(float velocity, std::uint8_t note) noexcept {
    ClockState& c = clock;
    // Pressing a key again cancels its key-up waiting under either pedal; otherwise lifting the
    // pedal would release a key that is still down.
    c.sustained.remove(note);
    sostenuto_held.remove(note);
    list_add(c.keys_down, note);

    if (c.seq_on) {
        c.seq_root = note;  // the pattern follows the last key; nothing sounds now
        return;
    }
    if (c.arp_on) {
        list_add(c.arp_pool, note);
        return;
    }
    const std::string& v_mode = params.str_(Key::vMode);
    if (!is_mono_mode(v_mode)) {
        // The tag includes the note, so player_note_off can build the same tag to find this voice.
        note_on(make_tag(TagKind::Key, note), note, velocity, now());
        return;
    }
    // Only a non-empty stack with an active mono voice can take a note change. In the other cases
    // leftover keys are dropped and a new voice starts.
    if (c.mono_stack.empty() || !c.mono_active) {
        c.mono_stack.clear();
        c.mono_stack.push_back(note);
        note_on(kMonoTag, note, velocity, now());
        c.mono_active = true;
        c.last_mono_note = note;
        return;
    }
    // Removing before pushing moves a repeated key to the top without a duplicate: 60, 64 becomes
    // 64, 60 when 60 is pressed again.
    c.mono_stack.remove(note);
    c.mono_stack.push_back(note);
    c.push_op({.kind = OpKind::MonoChange,
               .time = now(),
               .note = static_cast<float>(note),
               .velocity = velocity,
               .has_velocity = true,
               .retrigger = v_mode == "mono"});
    // Updated when the change is queued, not when it is carried out, so a key-up arriving in
    // between is compared with the newest target.
    c.last_mono_note = note;
}

// Both pedal branches return before keys_down.remove, so a key kept by a pedal still counts as
// down for set_hold. The pedal setters clear their flag and then call this again for each waiting
// key; a key let go by sostenuto can therefore go on to wait for sustain.
void Engine::player_note_off(std::uint8_t note) noexcept {
    ClockState& c = clock;
    if (sostenuto && sostenuto_keys.contains(note)) {
        list_add(sostenuto_held, note);
        return;
    }
    if (c.sustain) {
        list_add(c.sustained, note);
        return;
    }
    c.keys_down.remove(note);
    if (c.seq_on) return;
    if (c.arp_on) {
        if (!c.hold) c.arp_pool.remove(note);
        return;
    }
    const double rel = params.num(Key::rel);
    const std::string& v_mode = params.str_(Key::vMode);
    if (!is_mono_mode(v_mode)) {
        if (!c.hold) release_tag(make_tag(TagKind::Key, note), rel, now());
        return;
    }
    // HOLD leaves the stack untouched, so a lifted key stays in it until set_hold(false) prunes
    // it.
    if (c.hold) return;
    // A voice started by this key before the switch to mono would otherwise hang.
    release_tag(make_tag(TagKind::Key, note), rel, now());
    const bool was_in_stack = c.mono_stack.remove(note);
    // Only lifting the sounding key changes the pitch. With 60, 64, 67 stacked and 67 sounding,
    // lifting 60 just shortens the stack, while lifting 67 returns to 64.
    if (!was_in_stack || note != c.last_mono_note) return;
    if (!c.mono_stack.empty()) {
        const std::uint8_t next = c.mono_stack.back();
        c.push_op({.kind = OpKind::MonoChange,
                   .time = now(),
                   .note = static_cast<float>(next),
                   .has_velocity = false,
                   .retrigger = v_mode == "mono"});
        c.last_mono_note = next;
    } else {
        release_tag(kMonoTag, rel, now());
        c.mono_active = false;
    }
}

void Engine::set_hold(bool on) noexcept {
    ClockState& c = clock;
    if (on == c.hold) return;
    c.hold = on;
    if (on) return;
    // Let go of what only HOLD kept: keys_down holds the keys physically down and those the
    // sustain pedal keeps (their key-ups wait in `sustained` without leaving keys_down).
    const auto down = [&c](std::uint8_t n) { return c.keys_down.contains(n); };
    // Walking backwards means a removal shifts only entries that have already been checked.
    for (std::size_t i = c.arp_pool.size(); i-- > 0;)
        if (!down(c.arp_pool[i])) c.arp_pool.remove(c.arp_pool[i]);
    const double rel = params.num(Key::rel), t = now();
    for (std::size_t i = 0; i < voice_count_; ++i) {
        const Voice& v = voice(i);
        if (tag_kind(v.tag) == TagKind::Key && !down(tag_note(v.tag))) release_voice_at(i, rel, t);
    }
    bool sounding_gone = false;
    for (std::size_t i = c.mono_stack.size(); i-- > 0;) {
        const std::uint8_t n = c.mono_stack[i];
        if (down(n)) continue;
        // Remembers whether the sounding key was among those dropped; losing a silent one needs no
        // note change.
        sounding_gone = sounding_gone || n == c.last_mono_note;
        c.mono_stack.remove(n);
    }
    if (!sounding_gone || !c.mono_active) return;
    if (!c.mono_stack.empty()) {
        const std::uint8_t next = c.mono_stack.back();
        c.push_op({.kind = OpKind::MonoChange,
                   .time = t,
                   .note = static_cast<float>(next),
                   .has_velocity = false,
                   .retrigger = params.str_(Key::vMode) == "mono"});
        c.last_mono_note = next;
    } else {
        release_tag(kMonoTag, rel, t);
        c.mono_active = false;
    }
}

// Moves the running mono voice to `note` at time `o`, or starts one if there is none left to move.
void Engine::mono_note_change(std::uint8_t note, bool retrigger, bool has_velocity, float velocity,
                              double o) noexcept {
    const P& p = params;
    const std::size_t i = newest_mono(*this);
    // A voice already released by `o` cannot be carried on. The new one gets full velocity if the
    // change brought none, as when falling back to an older key.
    if (i >= voice_count_ || voice(i).released_by(o)) {
        note_on(kMonoTag, note, has_velocity ? velocity : 1.0f, o);
        clock.mono_active = true;
        return;
    }
    Voice& v = voice(i);
    const double f = tuning.hz(note);
    if (f <= 0.0) return;  // a key the tuning leaves unmapped
    const double g = p.num(Key::glide);
    const bool glide = g > 0.001;

    // Glide from where the voice was heading, not from a glide's midpoint.
    const double from = target_freq(v);
    // `from` is read before the schedule is cut, because the cut drops the events that say where
    // the pitch was going.
    v.freq.cancel_and_hold(o);
    v.freq.set_value_at(from, o);
    if (glide && std::fabs(from - f) > 0.01) v.freq.linear_ramp_to(f, o + g);
    else v.freq.set_value_at(f, o);

    // The AM rate follows the pitch with the same glide time: 440 Hz at a ratio of 0.5 ends at 220
    // Hz, and never below 0.01 Hz.
    if (p.str_(Key::amTrack) == "ratio") {
        const double ratio = p.num(Key::amRatio);
        const double r_from = final_value(v.am_rate);
        const double r_to = std::max(f * ratio, 0.01);
        v.am_rate.cancel_and_hold(o);
        v.am_rate.set_value_at(r_from, o);
        if (glide && std::fabs(r_from - r_to) > 0.01) v.am_rate.linear_ramp_to(r_to, o + g);
        else v.am_rate.set_value_at(r_to, o);
    }
    // Must precede the filter calls below, which read v.note for key tracking.
    v.note = note;

    if (retrigger) {
        // configure_voice_filter(i, true) takes its time from v.start, so this has to be set
        // first.
        v.start = o;
        // Velocity 0.5 gives a peak of 0.16. Without a velocity the voice's last peak is reused,
        // and a zero, negative or NaN peak becomes 0.32.
        float peak = has_velocity ? velocity * 0.32f : voice_peaks[i];
        if (!(peak > 0.0f)) peak = 0.32f;
        voice_peaks[i] = peak;
        const double atk = std::max(p.num(Key::atk), 0.001);
        v.amp.cancel_and_hold(o);
        // The attack climbs from the level held at `o`, not from silence, then decays towards
        // sustain: a sustain of 50 with a peak of 0.32 aims at 0.16.
        v.amp.linear_ramp_to(peak, o + atk);
        v.amp.set_target_at(std::max(p.num(Key::sus) * peak / 100.0, 0.0001), o + atk,
                            std::max(p.num(Key::dec) / 3.0, 0.01));
        // An amount of 50 peaks at 6. In "am" mode, or with a peak under 0.01, the index envelope
        // is left as it was.
        const double idx_peak = p.num(Key::fmEnvAmt) / 100.0 * 12.0;
        if (p.str_(Key::mode) != "am" && idx_peak >= 0.01) {
            const double a = std::max(p.num(Key::fmEnvAtk), 0.001);
            v.index_env.cancel_and_hold(o);
            v.index_env.linear_ramp_to(idx_peak, o + a);
            v.index_env.set_target_at(0.0, o + a, std::max(p.num(Key::fmEnvDec) / 3.0, 0.005));
        }
        configure_voice_filter(i, true);
    } else {
        configure_voice_filter(i, false);
    }
    last_freq = f;
    last_note = note;
}

// An empty stack means no mono key is left to let go, so nothing is released.
void Engine::mono_settle_to_poly() noexcept {
    if (clock.mono_stack.empty()) return;
    clock.mono_stack.clear();
    release_tag(kMonoTag, params.num(Key::rel), now());
    clock.mono_active = false;
}

}  // namespace tessaphon
