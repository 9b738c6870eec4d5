// Performance switches: sustain pedal, arpeggiator and sequencer on/off, panic, bounce restart.
#include <algorithm>

#include "engine/engine.h"

namespace tessaphon {

void Engine::set_sustain(bool down) noexcept {
    if (down == clock.sustain) return;
    clock.sustain = down;
    if (down) return;
    // Key-ups held back by the pedal, in the order they came.
    const ClockState::NoteList held_back = clock.sustained;
    clock.sustained.clear();
    for (std::size_t i = 0; i < held_back.size(); ++i) player_note_off(held_back[i]);
}

void Engine::set_sostenuto(bool down) noexcept {
    if (down == sostenuto) return;
    sostenuto = down;
    if (down) {
        // Only the keys down at this moment are caught; later ones play as usual.
        sostenuto_keys = clock.keys_down;
        return;
    }
    sostenuto_keys.clear();
    const ClockState::NoteList held_back = sostenuto_held;
    sostenuto_held.clear();
    // Each goes on as a key-up now (to the sustain pedal, when that is down).
    for (std::size_t i = 0; i < held_back.size(); ++i) player_note_off(held_back[i]);
}

void Engine::release_all(double fade_s) noexcept {
    for (std::size_t i = 0; i < voice_count_; ++i) release_voice_at(i, fade_s, 0.0, true);
}

void Engine::release_serials(TagKind kind, std::uint32_t counter) noexcept {
    const double rel = params.num(Key::rel), t = now();
    // The counter may name the last tag made or the next one: cover both.
    for (std::uint32_t k = 0; k <= 32; ++k) release_tag(make_tag(kind, 0, counter - k), rel, t);
}

void Engine::stop_seq() noexcept {
    clock.seq_on = false;
    if (tag_kind(clock.held_seq_tag) != TagKind::None) release_tag(clock.held_seq_tag, params.num(Key::rel), now());
    release_serials(TagKind::Seq, clock.seq_tag_counter);
    clock.held_seq_tag = kNoTag;
    clock.cur_step = ClockState::kNoStep;
    clock.step_marks.clear();
}

void Engine::set_arp(bool on) noexcept {
    // Switching by hand (or a clock's start) forgets a halt: the pattern starts from the top.
    clock.arp_paused = false;
    if (on) {
        clock.seq_paused = false;
        if (clock.seq_on) stop_seq();
        clock.arp_on = true;
        clock.mono_stack.clear();
        clock.seed_pool_from_held();
        clock.extra_held.clear();
        release_all(0.03);
        clock.mono_active = false;
        clock.next_arp_time = now() + 0.03;
        clock.arp_index = 0;
        clock.arp_step_count = 0;
        clock.last_arp_note = ClockState::kNoNote;
    } else {
        clock.arp_on = false;
        release_serials(TagKind::Arp, clock.arp_tag_counter);
        clock.arp_pool.clear();
    }
}

void Engine::set_seq(bool on) noexcept {
    clock.seq_paused = false;
    if (!on) {
        stop_seq();
        return;
    }
    clock.seq_on = true;
    clock.arp_paused = false;
    if (clock.arp_on) {
        clock.arp_on = false;
        release_serials(TagKind::Arp, clock.arp_tag_counter);
        clock.arp_pool.clear();
    }
    clock.mono_stack.clear();
    clock.extra_held.clear();
    release_all(0.03);
    clock.mono_active = false;
    clock.held_seq_tag = kNoTag;
    clock.seq_step_count = 0;
    clock.next_seq_time = now() + 0.05;
}

void Engine::panic() noexcept {
    // A mono key-up earlier in this block may have queued the move to another held key; with the
    // stack cleared below, nothing would ever release the voice that move starts.
    for (auto* op = clock.ops.begin(); op != clock.ops.end();)
        op = op->kind == OpKind::MonoChange ? clock.ops.erase(op) : op + 1;
    clock.arp_pool.clear();
    clock.mono_stack.clear();
    clock.extra_held.clear();
    sostenuto_held.clear();  // those voices are released below with everything else
    release_all(0.03);
    clock.mono_active = false;
    if (clock.seq_on) stop_seq();
}

// The pattern (or arpeggio) restarts exactly where the bounce starts: the
// running clock voices fade fast and the next step moves to now + 0.25 s.
void Engine::bounce_restart_clock(double t) noexcept {
    const TagKind kind = clock.seq_on ? TagKind::Seq : TagKind::Arp;
    for (std::size_t i = 0; i < voice_count_; ++i) {
        Voice& v = voice(i);
        if (tag_kind(v.tag) != kind) continue;
        v.amp.cancel_and_hold(t);
        v.amp.set_target_at(0.0001, t, 0.008);
        v.release_at = std::min(v.release_at, t);
        v.release_end = std::min(v.release_end, t + 0.15);
    }
    if (clock.seq_on) {
        clock.held_seq_tag = kNoTag;
        clock.seq_step_count = 0;
        clock.next_seq_time = t + 0.25;
    } else {
        clock.arp_index = 0;
        clock.arp_step_count = 0;
        clock.last_arp_note = ClockState::kNoNote;
        clock.next_arp_time = t + 0.25;
    }
}

}  // namespace tessaphon
