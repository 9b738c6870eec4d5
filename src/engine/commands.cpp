// Engine::cmd: what each command does, plus recording and loop bounce control.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "rt/taps.h"

namespace tessaphon {

// Carries out one command on the audio thread, then hands the command object back to its queue.
// Time is read once at entry, so the ramps and notes started here share one origin. Parameter
// edits are stored first and applied after, while performance switches go to their own methods.
// Recording and bounce state lives in the engine and changes whether or not there are taps to
// notify.
void Engine::cmd(Cmd c) noexcept {
    const double t = now();
    switch (c.kind) {
        case CmdKind::SetNum:
            params.set_num(c.key, c.value);
            apply_param(c.key);
            break;
        case CmdKind::SetStr:
            if (c.text != nullptr) {
                store_str(c.key, *c.text);
                apply_param(c.key);
            }
            break;
        case CmdKind::LoadPatch:
            if (c.patch != nullptr) {
                for (const P::Entry e : *c.patch) {
                    if (!e.is_string) {
                        params.set_num(e.key, e.num);
                    } else if (e.str.size() <= params.string_capacity(e.key)) {
                        params.set_str(e.key, e.str);
                    } else {
                        // Longer than the slot's storage: trade buffers through the spare
                        // so the long text moves in and our old buffer leaves with the payload.
                        c.patch->swap_str(e.key, spare_str);
                        // With spare buffer S, long text L and slot buffer O: the payload now has
                        // S and the spare L. This call moves L into the slot and O into the spare;
                        // the last swap sends O to the payload and brings S back for the next long
                        // entry.
                        store_str(e.key, spare_str);
                        c.patch->swap_str(e.key, spare_str);
                    }
                }
                // Waits until all entries are stored, so the graph is compiled from the patch's
                // final routing text, whatever order the entries came in.
                recompile_graph();
                load_patch_refresh();
            }
            break;
        case CmdKind::KeyDown: key_down(c.amount, c.note); break;
        case CmdKind::KeyUp: player_note_off(c.note); break;
        case CmdKind::NoteOn: note_on(c.tag, static_cast<float>(c.note), c.amount, t); break;
        case CmdKind::NoteOff: release_tag(c.tag, params.num(Key::rel), t); break;
        // An amount of 2 aims the bend at 200, approached with a 10 ms time constant instead of a
        // jump.
        case CmdKind::PitchBend: bend.set_target_at(static_cast<double>(c.amount) * 100.0, t, 0.01); break;
        case CmdKind::ModWheel: vib_depth.set_target_at(static_cast<double>(c.amount) * 40.0, t, 0.02); break;
        case CmdKind::Sustain: set_sustain(c.on); break;
        case CmdKind::Hold: set_hold(c.on); break;
        case CmdKind::Arp: set_arp(c.on); break;
        case CmdKind::Seq: set_seq(c.on); break;
        case CmdKind::Panic: panic(); break;
        case CmdKind::Mute:
            muted = c.on;
            gate.set_target_at(c.on ? 0.0 : 1.0, t, 0.012);
            break;
        case CmdKind::Freeze:
            frozen = c.on;
            reverb.set_freeze(c.on, t);
            break;
        case CmdKind::MicRing:
            mic_ring = c.on;
            // Dry and ring mix move in opposite directions with the same time constant, which
            // makes the switch a crossfade.
            dry.set_target_at(c.on ? 0.0001 : 1.0, t, 0.06);
            ring_mix.set_target_at(c.on ? 1.0 : 0.0, t, 0.06);
            break;
        case CmdKind::Record: cmd_record(c.on); break;
        case CmdKind::Bounce: cmd_bounce(c.bars); break;
        case CmdKind::CancelBounce:
            // Without this check the taps would be told of a cancelled bounce when none is
            // running.
            if (bouncing) cancel_bounce();
            break;
        case CmdKind::Tuning:
            if (c.tuning != nullptr) set_tuning(*c.tuning);
            break;
        case CmdKind::RetuneKey: retune_key(c.note, c.value); break;
        case CmdKind::NoteExpr: note_expression(c.note, c.expr, c.value); break;
        case CmdKind::ExprRoute: route_expression(c.expr, c.dest, c.value); break;
        case CmdKind::ExprReset: reset_expression(); break;
        case CmdKind::Sostenuto: set_sostenuto(c.on); break;
        case CmdKind::ClockPause: pause_clock(c.on); break;
    }
    // Reached from all cases, also when a payload pointer was null. A buffer swapped out of a
    // string slot travels back inside the command here, so it is not freed by this method.
    cmds.give_back(c);
}

// Copies into the slot's reserved storage; a text longer than that is adopted
// by swapping buffers instead, and the slot's old buffer goes back in `text`.
void Engine::store_str(Key key, std::string& text) noexcept {
    if (text.size() <= params.string_capacity(key))
        params.set_str(key, text);
    else
        params.swap_str(key, text);
}

void Engine::cmd_record(bool on) noexcept {
    // Only a change of state acts. A repeated start would otherwise zero rec_frames in the middle
    // of a take.
    if (on && !recording) {
        recording = true;
        rec_frames = 0;
        if (taps != nullptr) taps->start_rec(static_cast<std::uint32_t>(std::lround(sr)));
    } else if (!on && recording) {
        recording = false;
        if (taps != nullptr) taps->stop_rec(rec_frames);
    }
}

// The caller checks that a bounce is running; the taps get the frame count reached so far.
void Engine::cancel_bounce() noexcept {
    bouncing = false;
    if (taps != nullptr) taps->bounce_cancel(bounce_frames);
}

// Works as a toggle: during a bounce, the command cancels it and its bar count is ignored.
// Otherwise a count of 0 means the length comes from the bounceBars parameter.
void Engine::cmd_bounce(std::uint32_t bars_arg) noexcept {
    if (bouncing) {
        cancel_bounce();
        return;
    }
    const double t = now();
    std::uint32_t bars = bars_arg;
    if (bars == 0) {
        // Below one bar (0.5 included, which would round up) means the 2-bar default.
        const double b = params.num(Key::bounceBars);
        // The negated test also sends NaN to the default. A value of 1.4 gives 1 bar and 2.5 gives
        // 3; the cap keeps the cast within 32 bits.
        bars = !(b >= 1.0) ? 2u : static_cast<std::uint32_t>(std::min(std::round(b), 4294967295.0));
    }
    // The floor of 1 keeps the division below away from zero; a patch with no arpBpm also counts
    // as 1.
    const double bpm = params.has(Key::arpBpm) ? std::max(params.num(Key::arpBpm), 1.0) : 1.0;
    // The window opens a quarter of a second ahead: at 48000 Hz and position 0, on frame 12000.
    const std::uint64_t start = static_cast<std::uint64_t>(std::llround((t + 0.25) * sr));
    // A bar is four beats, so 2 bars at 120 BPM and 48000 Hz last 192000 frames.
    const std::uint64_t length = static_cast<std::uint64_t>(std::llround(sr * bars * 4.0 * 60.0 / bpm));
    if (clock.seq_on || clock.arp_on) bounce_restart_clock(t);
    bounce_start = start;
    bounce_end = start + length;
    bounce_bars = bars;
    bounce_frames = 0;
    bouncing = true;
    if (taps != nullptr) taps->start_bounce(bars, static_cast<std::uint32_t>(std::lround(sr)), length);
}

}  // namespace tessaphon
