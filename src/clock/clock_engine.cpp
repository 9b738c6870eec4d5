// The engine's side of the clock: per-block arpeggiator, sequencer and pump
// scheduling, tempo-synced rates and the LFO 2 sample-and-hold scheduler.
// Audio thread.
#include <algorithm>
#include <cmath>

#include "clock/arp.h"
#include "clock/divisions.h"
#include "clock/pump.h"
#include "clock/retune.h"
#include "clock/sequencer.h"
#include "clock/sync.h"
#include "engine/engine.h"
#include "state/seq_pattern.h"

namespace tessaphon {

namespace {

// Connects the clock to the engine. Settings are read from the patch, the arpeggiator and
// sequencer fill a local action list, and run_actions applies it to the voices in order. Rate
// changes and sample-and-hold values go through the clock's operation queue instead, stamped with
// the current time. pause_clock halts one player and resumes it with its counters kept.
// retune_newest searches from the last voice down and stops at the first matching tag, even if
// that voice is already released or the tuning gives the note no positive frequency.
void retune_newest(Engine& e, const NoteAction& a) noexcept {
    for (std::size_t i = e.voice_count(); i-- > 0;) {
        Voice& v = e.voice(i);
        if (!tags_match(v.tag, a.tag)) continue;
        if (!v.released_by(a.time)) {
            const double hz = e.tuning.hz(a.note);
            if (hz > 0.0) retune_voice(v, e.params, a.note, hz, a.time, a.rel_s);
        }
        return;
    }
}

void run_actions(Engine& e, const NoteActions& actions) noexcept {
    for (const NoteAction& a : actions) {
        switch (a.kind) {
            case NoteAction::Kind::Start: e.note_on(a.tag, a.note, a.velocity, a.time); break;
            case NoteAction::Kind::Release: e.release_tag(a.tag, a.rel_s, a.time); break;
            case NoteAction::Kind::Retune: retune_newest(e, a); break;
        }
    }
}

// Re-reads the step pattern only when its text changed.
void refresh_pattern(ClockState& c, const P& p) noexcept {
    const std::string& text = p.str_(Key::seqPat);
    const std::uint64_t hash = fnv1a64(text);
    // Comparing hashes avoids keeping a copy of the text; pattern_valid forces the first read,
    // when no hash has been stored yet.
    if (c.pattern_valid && hash == c.pattern_hash) return;
    SeqPattern steps = kRestPattern;
    // Stored patterns are canonical, which reads without allocating; anything
    // else takes the general reader.
    if (!seq_parse_canonical(text, steps)) steps = seq_pattern(p);
    c.pattern = steps;
    c.pattern_hash = hash;
    c.pattern_valid = true;
}

}  // namespace

namespace {
// The octave count is clamped before the cast because a double too large for int has no defined
// result. A count of 0 or -1 passes through and gives an empty play order.
ArpSettings arp_settings(const P& p) noexcept {
    return {.bpm = p.num(Key::arpBpm),
            .division = p.str_(Key::arpDiv),
            .swing = p.num(Key::arpSwing),
            .gate = p.num(Key::arpGate),
            .rel_s = p.num(Key::rel),
            .mode = p.str_(Key::arpMode),
            .octaves = static_cast<int>(std::clamp(std::round(p.num(Key::arpOct)), -1.0, 16.0))};
}
}  // namespace

void Engine::schedule_arp(double t0) noexcept {
    NoteActions actions;
    arp_schedule(clock, arp_settings(params), t0, actions);
    run_actions(*this, actions);
}

void Engine::pause_clock(bool paused) noexcept {
    if (paused) {
        if (clock.seq_on) {
            // The counters are rewound before the stop, while they still describe the steps
            // scheduled ahead, so the resume begins with the first step not heard.
            seq_take_back_unplayed(clock, now());
            // Saved across stop_seq() so that the step shown at the halt stays shown.
            const std::uint8_t shown = clock.cur_step;
            stop_seq();  // releases what sounds and what was scheduled ahead
            clock.cur_step = shown;
            clock.seq_paused = true;
        } else if (clock.arp_on) {
            arp_take_back_unplayed(clock, arp_settings(params), now());
            set_arp(false);
            clock.arp_paused = true;
        }
        return;
    }
    // Switched on as usual (held-key voices fade, the first step comes shortly), with the
    // counters the halt left.
    if (clock.seq_paused) {
        // Copied before switching on and written back afterwards, so the position survives
        // whatever set_seq() does to it. The time of the next step is not restored.
        const std::uint64_t steps = clock.seq_step_count;
        set_seq(true);
        clock.seq_step_count = steps;
    } else if (clock.arp_paused) {
        const std::uint64_t index = clock.arp_index, steps = clock.arp_step_count;
        set_arp(true);
        clock.arp_index = index;
        clock.arp_step_count = steps;
    }
}

void Engine::schedule_seq(double t0) noexcept {
    const P& p = params;
    // The steps reach seq_schedule through the clock, not through the settings, so they are
    // brought up to date first.
    refresh_pattern(clock, p);
    const SeqSettings s{.bpm = p.num(Key::arpBpm),
                        .division = p.str_(Key::seqDiv),
                        .gate = p.num(Key::seqGate),
                        .rel_s = p.num(Key::rel),
                        .length = p.num(Key::seqLen)};
    NoteActions actions;
    seq_schedule(clock, s, t0, actions);
    run_actions(*this, actions);
}

void Engine::pump_tick(double t) noexcept {
    pump_schedule(clock, t, params.num(Key::pumpAmt), params.num(Key::arpBpm), params.str_(Key::pumpDiv));
}

void Engine::clock_apply() noexcept {
    const P& p = params;
    const double t = now();
    // A tempo-synced value wins when there is one; otherwise the patch's own time or rate applies.
    const double delay_s = dly_sync_sec(p).value_or(p.num(Key::dlyTime));
    const double lfo1_hz = lfo_sync_hz(p, Key::lfo1Sync).value_or(p.num(Key::lfoRate));
    const double lfo2_hz = lfo_sync_hz(p, Key::lfo2Sync).value_or(p.num(Key::lfo2Rate));
    // The target is approached gradually: tau is the time for about 63 percent of the change, 50
    // ms for the delay and 20 ms for the LFO rates.
    clock.push_op({.kind = OpKind::DelayTime, .value = delay_s, .time = t, .tau = 0.05});
    clock.push_op({.kind = OpKind::Lfo1Rate, .value = lfo1_hz, .time = t, .tau = 0.02});
    clock.push_op({.kind = OpKind::Lfo2Rate, .value = lfo2_hz, .time = t, .tau = 0.02});
    // The hold period is derived from the LFO 2 rate, so it is worked out again after a change.
    lfo2_scheduler();
}

void Engine::lfo2_scheduler() noexcept {
    const double t = now();
    if (params.str_(Key::lfo2Wave) != "sh") {
        clock.sh_active = false;
        // Sets the hold value back to 0 so that the last random value does not linger under
        // another waveform.
        clock.push_op({.kind = OpKind::ShValue, .value = 0.0, .time = t});
        return;
    }
    // 4 Hz gives 0.25 s, while 100 Hz would give 0.01 s and is raised to 0.02 s. The inner floor
    // prevents a division by zero.
    clock.sh_period = std::max(1.0 / std::max(lfo2_eff_rate(params), 0.000001), 0.02);
    clock.sh_active = true;
    // Maps the generator's range of 0 to 1 onto -1 to 1. This value applies now, and sh_next marks
    // when the following one is due.
    clock.push_op({.kind = OpKind::ShValue, .value = 2.0 * clock.rng.next_unit() - 1.0, .time = t});
    clock.sh_next = t + clock.sh_period;
}

}  // namespace tessaphon
