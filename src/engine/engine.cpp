// Engine construction, the voice list over the fixed pool, and snapshots.
#include "engine/engine.h"

#include <algorithm>
#include <cmath>

#include "rt/taps.h"

namespace tessaphon {

namespace {
// Longest string the engine stores without allocating: routing texts are
// capped at 600 bytes and step patterns are normalised well below this.
constexpr std::size_t kStringRoom = 4096;
}  // namespace

// Prepares the engine to render from time 0. Storage and the voice pool come first, then the
// effects take their values from the initial parameters, and the routing and clock setup follow.
// Values are set outright at time 0, not ramped, so the first block does not glide towards them.
// The queue is kept by reference and the taps by pointer, so both must outlive the engine.
Engine::Engine(double sample_rate, CmdQueue& cmd_queue, AudioTaps* audio_taps)
    : sr(sample_rate),
      params(P::init()),
      chorus(sample_rate),
      delay(sample_rate),
      reverb(sample_rate),
      tilt{Tilt(sample_rate), Tilt(sample_rate)},
      mic_hp(sample_rate, BiquadKind::highpass),
      mic_filter(sample_rate, BiquadKind::lowpass),
      dc_block{DcBlocker(sample_rate), DcBlocker(sample_rate)},
      dc_block_out{DcBlocker(sample_rate), DcBlocker(sample_rate)},
      limiter(sample_rate),
      cmds(cmd_queue),
      taps(audio_taps) {
    params.reserve_strings(kStringRoom);
    spare_str.reserve(kStringRoom);
    graph_spill.resize(kGraphSpillBytes);
    // Reserving first means emplace_back does not relocate voices already built.
    pool.reserve(kMaxVoices);
    for (std::size_t i = 0; i < kMaxVoices; ++i) pool.emplace_back(sr);

    set_character();
    set_tilt();
    mic_hp.set(80.0, 1.0);
    mic_filter.set(mic_cutoff.eval(0.0), mic_q.eval(0.0));

    const P& p = params;
    chorus.rate.set_value_at(p.num(Key::choRate), 0.0);
    chorus.depth.set_value_at(p.num(Key::choDepth) * 0.008 / 100.0, 0.0);
    chorus.mix.set_value_at(p.num(Key::choMix) / 100.0, 0.0);
    delay.time.set_value_at(p.num(Key::dlyTime), 0.0);
    // A dlyFb of 100 gives 0.95, below unity, so repeats still die away.
    delay.feedback.set_value_at(p.num(Key::dlyFb) * 0.95 / 100.0, 0.0);
    delay.mix.set_value_at(p.num(Key::dlyMix) * 0.9 / 100.0, 0.0);
    reverb.mix.set_value_at(p.num(Key::verbMix) * 0.85 / 100.0, 0.0);
    mic_level.set_value_at(p.num(Key::micLevel) / 100.0, 0.0);
    // The power curve gives finer control at the quiet end: 75 becomes about 0.631 and 50 about
    // 0.33.
    volume.set_value_at(std::pow(p.num(Key::volume) / 100.0, 1.6), 0.0);
    lfo1_rate.set_value_at(p.num(Key::lfoRate), 0.0);
    lfo2_rate.set_value_at(p.num(Key::lfo2Rate), 0.0);
    reverb.set_ir(p.num(Key::verbSize), p.num(Key::verbDamp));

    lfo1_wave = wave_from(p.str_(Key::lfoWave));
    set_lfo2_wave();
    recompile_graph();
    apply_lfo_routing();
    clock_apply();
}

// Returns the lowest unused slot without marking it. The slot counts as used only after
// push_voice, so two calls with no push between them return the same one.
std::uint8_t Engine::take_free_slot() noexcept {
    for (std::size_t s = 0; s < kMaxVoices; ++s)
        if (!slot_used[s]) return static_cast<std::uint8_t>(s);
    // Every slot sounds: drop the oldest voice (note_on's hard limit keeps us far from here).
    const std::uint8_t slot = voices[0];
    // The slot number was read first because removal shifts the next voice into index 0.
    remove_voice(0);
    return slot;
}

void Engine::push_voice(std::uint8_t slot, float voice_peak) noexcept {
    if (voice_count_ >= kMaxVoices) remove_voice(0);
    // Must follow the removal above: if the dropped voice held this same slot, the opposite order
    // would leave a listed voice marked as free.
    slot_used[slot] = true;
    voices[voice_count_] = slot;
    voice_peaks[voice_count_] = voice_peak;
    ++voice_count_;
}

// Closes the gap by shifting later entries down, which keeps start order and keeps voices and
// voice_peaks aligned. Later list indices drop by one, so a caller looping while removing must
// allow for that. An index past the end is ignored.
void Engine::remove_voice(std::size_t i) noexcept {
    if (i >= voice_count_) return;
    slot_used[voices[i]] = false;
    for (std::size_t j = i + 1; j < voice_count_; ++j) {
        voices[j - 1] = voices[j];
        voice_peaks[j - 1] = voice_peaks[j];
    }
    --voice_count_;
}

void Engine::set_lfo2_wave() noexcept {
    const std::string& w = params.str_(Key::lfo2Wave);
    // Sample and hold is recognised only for the exact text "sh"; another two-character text
    // selects the sine, code 0, with the flag off.
    if (w.size() == 2) {
        lfo2_wave = 0;
        lfo2_sh = (w == "sh");
    } else {
        lfo2_wave = wave_from(w);
        lfo2_sh = false;
    }
}

// Not a pure read: it clears the level sums at the end, so rms covers the audio since the previous
// snapshot. The peak is copied and left alone.
Snapshot Engine::snapshot() noexcept {
    Snapshot s;
    // Unrolls the ring from scope_idx: with the index at 5, the copy begins at element 5 and ends
    // with element 4.
    for (std::size_t i = 0; i < kScopeSize; ++i) s.scope[i] = scope[(scope_idx + i) % kScopeSize];
    const double t = now();
    for (std::size_t i = 0; i < voice_count_; ++i) {
        const Voice& v = voice(i);
        if (v.released_by(t) || v.start > t) continue;  // sounding now, not fading or still ahead
        const double n = std::round(static_cast<double>(v.note));
        // Written as a negation so that a NaN note is skipped too.
        if (!(n >= 0.0 && n <= 127.0)) continue;
        const int k = static_cast<int>(n);
        // One bit per key over 64-bit words: key 69 sets bit 5 of word 1. Several voices on one
        // key set the same bit.
        s.held[static_cast<std::size_t>(k >> 6)] |= std::uint64_t{1} << (k & 63);
    }
    s.rec_frames = recording ? rec_frames : 0;
    s.time = now();
    s.rms = n_sq > 0 ? static_cast<float>(std::sqrt(sum_sq / n_sq)) : 0.0f;
    s.peak = peak;
    // Counts down to the end of the window, lead-in included. The subtraction is done in double
    // because the unsigned one would wrap once pos passes bounce_end.
    s.bounce_left = bouncing ? static_cast<float>(std::max((static_cast<double>(bounce_end) - static_cast<double>(pos)) / sr, 0.0)) : 0.0f;
    s.cpu = cpu;
    s.voices = voice_count_cap(voice_count_);
    s.step = clock.cur_step;
    s.arp_on = clock.arp_on;
    s.seq_on = clock.seq_on;
    s.frozen = frozen;
    s.mic_ring = mic_ring;
    sum_sq = 0.0;
    n_sq = 0;
    return s;
}

}  // namespace tessaphon
