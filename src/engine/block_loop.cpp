// Engine::process: the block loop (commands, clock, lanes, voices) and the master chain.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "clock/sync.h"
#include "dsp/fx/ceiling.h"
#include "engine/engine.h"
#include "rt/taps.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TESSAPHON_HAVE_MXCSR 1
#endif

namespace tessaphon {

namespace {

constexpr std::array<float, kBlock> ZERO_BLOCK{};

// Flush-to-zero and denormals-are-zero while the engine renders; the caller's
// mode comes back on return (the test binary and the offline tool share their
// thread with code that formats subnormal numbers).
class DenormalsOff {
public:
    DenormalsOff() noexcept {
#ifdef TESSAPHON_HAVE_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        asm volatile("msr fpcr, %0" : : "r"(saved_ | (std::uint64_t{1} << 24)));
#endif
    }
    ~DenormalsOff() {
#ifdef TESSAPHON_HAVE_MXCSR
        _mm_setcsr(saved_);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

private:
#ifdef TESSAPHON_HAVE_MXCSR
    unsigned saved_ = 0;
#else
    std::uint64_t saved_ = 0;
#endif
};

}  // namespace

void Engine::process(std::span<float> out, std::span<const float> mic) noexcept {
    const DenormalsOff ftz;
    if (out.size() < 2) return;
    const auto started = std::chrono::steady_clock::now();
    const std::size_t frames = out.size() / 2;
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t n = std::min(kBlock, frames - done);
        const float* m = mic.size() >= done + n ? mic.data() + done : ZERO_BLOCK.data();
        block(out.data() + 2 * done, n, m);
        done += n;
    }
    // An odd trailing sample (not a whole frame) is still "filled".
    if (out.size() % 2 != 0) out[out.size() - 1] = 0.0f;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    cpu = static_cast<float>(0.9 * cpu + 0.1 * (elapsed / (static_cast<double>(frames) / sr)));
}

void Engine::block(float* out, std::size_t n, const float* mic) noexcept {
    const double t0 = now();
    const double dt = 1.0 / sr;

    // 1. Commands, in queue order.
    Cmd c;
    while (cmds.pop(c)) cmd(c);

    // 2. First block: tempo-synced rates.
    if (!clock.clock_applied) {
        clock_apply();
        clock.clock_applied = true;
    }
    // 3-5. Arpeggiator, sequencer, pump.
    if (clock.arp_on) schedule_arp(t0);
    if (clock.seq_on) schedule_seq(t0);
    pump_tick(t0);
    // 6-7. Drift and LFO 2 sample-and-hold.
    drift_step(t0);
    sh_step(t0);
    // 8. Step shown as playing.
    while (!clock.step_marks.empty() && clock.step_marks.front().time <= t0) {
        clock.cur_step = clock.step_marks.front().step;
        clock.step_marks.pop_front();
    }
    // 9. Timed operations.
    apply_clock_ops();
    // 10. Debounced reverb rebuild: built on the reverb's own thread, installed at a later block.
    reverb.take_built_ir();
    if (ir_rebuild_at && t0 >= *ir_rebuild_at) {
        ir_rebuild_at.reset();
        reverb.request_ir(params.num(Key::verbSize), params.num(Key::verbDamp));
        if (offline_rebuilds) {
            reverb.wait_for_builder();
            reverb.take_built_ir();
        }
    }
    // 11. Microphone filter follows its automated cutoff and Q per block.
    mic_filter.set(std::clamp(mic_cutoff.value_at(t0), 10.0, 0.49 * sr), mic_q.value_at(t0));

    // 12. Control lanes.
    control_lanes(t0, n);

    // 13. Voices add into the block buffers.
    std::fill_n(buf_l.begin(), n, 0.0f);
    std::fill_n(buf_r.begin(), n, 0.0f);
    const std::span<float> left(buf_l.data(), n), right(buf_r.data(), n);
    const std::span<const float> lfo1(lane_lfo1.data(), n), lfo2(lane_lfo2.data(), n), pitch(lane_pitch.data(), n),
        mod_a(lane_mod_a.data(), n), mod_b(lane_mod_b.data(), n);
    for (std::size_t v = 0; v < voice_count_; ++v) voice(v).render(left, right, lfo1, lfo2, pitch, mod_a, mod_b, t0);

    // 14. Finished voices leave.
    retire_voices(t0 + static_cast<double>(n) * dt);

    // 15. Master chain.
    const double t_last = t0 + static_cast<double>(n - 1) * dt;
    dry_block.begin(dry, t0, t_last);
    ring_mix_block.begin(ring_mix, t0, t_last);
    mic_level_block.begin(mic_level, t0, t_last);
    pump_gain_block.begin(pump_gain, t0, t_last);
    volume_block.begin(volume, t0, t_last);
    gate_block.begin(gate, t0, t_last);
    chorus.begin_block(t0, t_last);
    delay.begin_block(t0, t_last);
    reverb.begin_block(t0, t_last);
    for (std::size_t from = 0; from < n;) from = master_chain(out, mic, t0, from, n);

    // 16. Bounce end.
    if (bouncing && pos + n >= bounce_end) {
        bouncing = false;
        if (taps != nullptr) taps->bounce_done(bounce_frames);
    }
    // 17.
    pos += n;
}

void Engine::control_lanes(double t0, std::size_t n) noexcept {
    const double dt = 1.0 / sr;
    const double t_last = t0 + static_cast<double>(n - 1) * dt;
    lfo1_rate_block.begin(lfo1_rate, t0, t_last);
    lfo2_rate_block.begin(lfo2_rate, t0, t_last);
    vib_depth_block.begin(vib_depth, t0, t_last);
    bend_block.begin(bend, t0, t_last);
    // A sine LFO at a steady rate turns a phasor instead of calling sin every sample.
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const bool rotate1 = lfo1_wave == 0 && lfo1_rate_block.steady() && std::isfinite(lfo1_rate_block.value());
    const bool rotate2 = lfo2_wave == 0 && !lfo2_sh && lfo2_rate_block.steady() && std::isfinite(lfo2_rate_block.value());
    if (rotate1) lfo1_sine.begin(kTwoPi * lfo1_phase, kTwoPi * lfo1_rate_block.value() * dt);
    if (rotate2) lfo2_sine.begin(kTwoPi * lfo2_phase, kTwoPi * lfo2_rate_block.value() * dt);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = t0 + static_cast<double>(i) * dt;
        const double l1 = rotate1 ? lfo1_sine.next() : lfo_value(lfo1_wave, lfo1_phase);
        lfo1_phase += lfo1_rate_block.at(lfo1_rate, t) * dt;
        lfo1_phase -= std::floor(lfo1_phase);
        double l2 = rotate2 ? lfo2_sine.next() : lfo_value(lfo2_wave, lfo2_phase);
        lfo2_phase += lfo2_rate_block.at(lfo2_rate, t) * dt;
        lfo2_phase -= std::floor(lfo2_phase);
        if (lfo2_sh) l2 = sh_value;
        lane_lfo1[i] = static_cast<float>(l1);
        lane_lfo2[i] = static_cast<float>(l2);
        lane_pitch[i] = static_cast<float>(vib_depth_block.at(vib_depth, t) * l1 + bend_block.at(bend, t) +
                                           l1 * lfo_gain.pitch[0] + l2 * lfo_gain.pitch[1]);
        lane_mod_a[i] = static_cast<float>(l1 * lfo_gain.filter[0] + l2 * lfo_gain.filter[1]);
        lane_mod_b[i] = static_cast<float>(l1 * lfo_gain.depth[0] + l2 * lfo_gain.depth[1]);
    }
}

std::size_t Engine::master_chain(float* out, const float* mic, double t0, std::size_t from, std::size_t n) noexcept {
    const double dt = 1.0 / sr;
    // A. Up to the chorus and the delay. A non-finite sample there resets every effect at the end
    // of its frame, so the run stops at that frame and the next run starts from the cleared state.
    std::size_t end = n;
    for (std::size_t i = from; i < n; ++i) {
        const double t = t0 + static_cast<double>(i) * dt;
        const double mic_in = std::isfinite(mic[i]) ? static_cast<double>(mic[i]) : 0.0;
        double m = mic_filter.tick(mic_hp.tick(mic_in));
        if (std::fabs(m) < 1e-24) m = 0.0;
        double sl = buf_l[i], sr_ = buf_r[i];
        // A voice whose filter went non-finite clears itself after this block; keep its
        // last samples out of the effects' memories.
        if (!std::isfinite(sl + sr_)) [[unlikely]] sl = sr_ = 0.0;
        const double ring = (sl + sr_) * m * 0.5 * mic_level_block.at(mic_level, t) * ring_mix_block.at(ring_mix, t);
        const double trem = 1.0 + lane_lfo1[i] * lfo_gain.amp[0] + lane_lfo2[i] * lfo_gain.amp[1];
        const double d = dry_block.at(dry, t);
        double l = (d * sl + ring) * trem;
        double r = (d * sr_ + ring) * trem;
        l = tilt[0].tick(character[0].tick(l));
        r = tilt[1].tick(character[1].tick(r));
        const Stereo ch = chorus.process(t, l, r);
        const Stereo dl = delay.process(t, ch.left, ch.right);
        chorus_l[i] = ch.left;
        chorus_r[i] = ch.right;
        echo_l[i] = ch.left + dl.left;
        echo_r[i] = ch.right + dl.right;
        if (!std::isfinite(echo_l[i] + echo_r[i])) [[unlikely]] {
            end = i + 1;
            break;
        }
    }
    // B. The reverb convolves the run at once, then its freeze loop and mix follow.
    reverb.convolve(&chorus_l[from], &chorus_r[from], &conv_l[from], &conv_r[from], end - from);
    reverb.finish_block(t0, dt, from, end - from, conv_l.data(), conv_r.data(), verb_l.data(), verb_r.data());
    // C. Gains, limiter, meters and taps.
    for (std::size_t i = from; i < end; ++i) {
        const double t = t0 + static_cast<double>(i) * dt;
        const double g = volume_block.at(volume, t) * gate_block.at(gate, t);
        const double pg = pump_gain_block.at(pump_gain, t);
        const double pre_l = dc_block[0].tick(pg * (echo_l[i] + verb_l[i]) * g);
        const double pre_r = dc_block[1].tick(pg * (echo_r[i] + verb_r[i]) * g);
        const Stereo fin = limiter.process(pre_l, pre_r);
        // Only the run's last frame can get here through stage A; a non-finite gain (never set by the
        // patch) would leave the rest of this run as it was computed.
        double fl = fin.left, fr = fin.right;
        if (!std::isfinite(fl + fr)) [[unlikely]] {
            reset_effects();
            fl = fr = 0.0;  // the output blockers must not keep it either
        }
        const float ol = static_cast<float>(output_ceiling(dc_block_out[0].tick(fl)));
        const float orr = static_cast<float>(output_ceiling(dc_block_out[1].tick(fr)));
        out[2 * i] = ol;
        out[2 * i + 1] = orr;

        const float mono = (ol + orr) * 0.5f;
        scope[scope_idx] = mono;
        scope_idx = (scope_idx + 1) % kScopeSize;
        sum_sq += static_cast<double>(mono) * mono;
        ++n_sq;
        peak = std::max(peak, std::max(std::fabs(ol), std::fabs(orr)));
        if (recording && taps != nullptr && taps->rec_push(ol, orr)) ++rec_frames;
        const std::uint64_t frame = pos + i;
        if (bouncing && taps != nullptr && frame >= bounce_start && frame < bounce_end && taps->bounce_push(ol, orr))
            ++bounce_frames;
    }
    return end;
}

void Engine::reset_effects() noexcept {
    // Every effect with memory: one non-finite value would otherwise stay in it for good.
    mic_hp.clear();
    mic_filter.clear();
    for (Tilt& t : tilt) {
        t.low.clear();
        t.high.clear();
    }
    chorus.reset();
    delay.reset();
    reverb.reset();
    for (DcBlocker& b : dc_block) b.clear();
    for (DcBlocker& b : dc_block_out) b.clear();
    limiter.reset();
}

void Engine::retire_voices(double t_end) noexcept {
    std::size_t i = 0;
    while (i < voice_count_) {
        const Voice& v = voice(i);
        bool finished = false;
        if (v.released_by(t_end)) {
            const double a = v.amp.eval(t_end);
            if (std::isfinite(v.release_end))
                finished = t_end >= v.release_end && a < 0.001;
            else
                // Every release sets a finite end; this branch only guards odd states.
                finished = t_end > v.start + 0.05 && a <= 0.000102;
        }
        if (finished)
            remove_voice(i);
        else
            ++i;
    }
}

void Engine::drift_step(double t0) noexcept {
    DriftWalk& dw = clock.drift_walk;
    if (t0 < dw.next_time) return;
    dw.next_time += 0.4;
    if (dw.next_time <= t0) dw.next_time = t0 + 0.4;
    const double amount = params.num(Key::drift) / 100.0 * 18.0;
    if (amount <= 0.0) {
        if (!dw.cleared) {
            dw.cleared = true;
            dw.offsets = {};
            apply_param(Key::lvl1);
        }
        return;
    }
    dw.cleared = false;
    for (double& o : dw.offsets) {
        const double r = clock.rng.next_unit();
        o = std::clamp(o + amount * (2.0 * r - 1.0) * 0.25, -amount, amount);
    }
    ClockOp op;
    op.kind = OpKind::Drift;
    op.time = t0;
    op.drift = dw.offsets;
    clock.push_op(op);
}

void Engine::sh_step(double t0) noexcept {
    const bool sh = params.str_(Key::lfo2Wave) == "sh";
    if (sh != clock.sh_active) {
        lfo2_scheduler();
        return;
    }
    if (!sh) return;
    const double period = std::max(1.0 / std::max(lfo2_eff_rate(params), 0.000001), 0.02);
    if (std::fabs(period - clock.sh_period) > 1e-9) {
        lfo2_scheduler();
        return;
    }
    if (clock.sh_next <= t0) {
        ClockOp op;
        op.kind = OpKind::ShValue;
        op.value = 2.0 * clock.rng.next_unit() - 1.0;
        op.time = t0;
        clock.push_op(op);
        clock.sh_next += period;
        if (clock.sh_next <= t0) clock.sh_next = t0 + period;
    }
}

}  // namespace tessaphon
