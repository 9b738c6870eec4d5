// Engine::apply_param: what a single patch edit changes in the running engine.
#include <cmath>
#include <memory_resource>

#include "clock/sync.h"
#include "engine/engine.h"
#include "state/graph_sync.h"

namespace tessaphon {

// Carries values already held in params into the running engine, so the caller stores an edit
// before calling in. A single edit touches what depends on its key, while a patch load runs many
// of the same setters and refreshers in one go. Continuous values become targets that start at the
// present time with a constant of 0.02 or 0.05, rather than jumps. A reverb rebuild is only
// scheduled here, and block starts it once its time has come.
void Engine::apply_param(Key key) noexcept {
    const double t = now();
    const P& p = params;
    switch (key) {
        case Key::fb:
        case Key::algo:
        case Key::algoGraph: {
            // Working memory comes from graph_spill alone: the null upstream throws once it is
            // full instead of reaching for the heap, so the buffer must hold everything sync_graph
            // allocates.
            std::pmr::monotonic_buffer_resource spill(graph_spill.data(), graph_spill.size(),
                                                      std::pmr::null_memory_resource());
            sync_graph(params, key, &spill);
            recompile_graph();
            refresh_fm();
            break;
        }
        // drift_step also passes lvl1 after zeroing its offsets, to get this refresh without any
        // edit.
        case Key::uni: case Key::det: case Key::sub: case Key::width: case Key::fmOffset:
        case Key::lvl1: case Key::lvl2: case Key::lvl3: case Key::lvl4: case Key::lvl5: case Key::lvl6:
        case Key::ratio1: case Key::ratio2: case Key::ratio3: case Key::ratio4: case Key::ratio5: case Key::ratio6:
            refresh_fm();
            break;
        case Key::mode:
            refresh_fm();
            refresh_am();
            apply_lfo_routing();
            break;
        case Key::sus: live_sus_retarget(); break;
        case Key::res: case Key::cutoff: case Key::keyTrk: case Key::fltType:
            refresh_flt();
            sync_mic_filter();
            break;
        case Key::tilt: set_tilt(); break;
        case Key::vMode:
            if (p.str_(Key::vMode) == "poly") mono_settle_to_poly();
            break;
        case Key::drive: case Key::charType: set_character(); break;
        case Key::carrierWave: case Key::fmWave: case Key::amWave: refresh_wave(); break;
        case Key::amTrack: case Key::amRatio: case Key::amDepth: case Key::amRateHz: refresh_am(); break;
        case Key::lfoAmt: case Key::lfoDest: case Key::lfo2Amt: case Key::lfo2Dest: apply_lfo_routing(); break;
        case Key::lfoWave: lfo1_wave = wave_from(p.str_(Key::lfoWave)); break;
        case Key::lfoRate:
            // A tempo-synced rate wins: while there is one, editing the free rate leaves lfo1_rate
            // alone.
            if (!lfo_sync_hz(p, Key::lfo1Sync)) lfo1_rate.set_target_at(p.num(Key::lfoRate), t, 0.02);
            break;
        case Key::lfo2Wave:
            set_lfo2_wave();
            lfo2_scheduler();
            break;
        case Key::lfo2Rate:
            if (!lfo_sync_hz(p, Key::lfo2Sync)) lfo2_rate.set_target_at(p.num(Key::lfo2Rate), t, 0.02);
            lfo2_scheduler();
            break;
        case Key::lfo1Sync: case Key::lfo2Sync: case Key::dlySync: case Key::arpBpm: clock_apply(); break;
        case Key::pumpAmt: case Key::pumpDiv: pump_tick(t); break;
        case Key::choRate: chorus.rate.set_target_at(p.num(Key::choRate), t, 0.05); break;
        case Key::choDepth: chorus.depth.set_target_at(p.num(Key::choDepth) / 100.0 * 0.008, t, 0.05); break;
        case Key::choMix: chorus.mix.set_target_at(p.num(Key::choMix) / 100.0, t, 0.02); break;
        case Key::dlyTime:
            if (!dly_sync_sec(p))
                delay.time.set_target_at(p.num(Key::dlyTime), t, 0.05);
            break;
        // A setting of 100 gives 0.95, so the feedback gain stays below one and the repeats die
        // away.
        case Key::dlyFb: delay.feedback.set_target_at(p.num(Key::dlyFb) / 100.0 * 0.95, t, 0.02); break;
        case Key::dlyMix: delay.mix.set_target_at(p.num(Key::dlyMix) / 100.0 * 0.9, t, 0.02); break;
        case Key::verbMix: reverb.mix.set_target_at(p.num(Key::verbMix) / 100.0 * 0.85, t, 0.02); break;
        // Each further edit moves the deadline, so a knob sweep leads to one rebuild, 0.22 s after
        // its last change.
        case Key::verbSize: case Key::verbDamp: ir_rebuild_at = t + 0.22; break;
        case Key::micLevel: mic_level.set_target_at(p.num(Key::micLevel) / 100.0, t, 0.02); break;
        // The power curve bends the control: 50 becomes 0.5^1.6, about 0.33. The setting must not
        // be negative, or the result is NaN.
        case Key::volume: volume.set_target_at(std::pow(p.num(Key::volume) / 100.0, 1.6), t, 0.02); break;
        default: break;  // read at the next note or by the clock
    }
}

void Engine::load_patch_refresh() noexcept {
    const double t = now();
    const P& p = params;
    set_character();
    set_tilt();
    sync_mic_filter();
    chorus.rate.set_target_at(p.num(Key::choRate), t, 0.05);
    chorus.depth.set_target_at(p.num(Key::choDepth) * 0.008 / 100.0, t, 0.05);
    // Free delay time and LFO rates are set here without asking for sync, unlike single edits;
    // clock_apply follows near the end, after them.
    delay.time.set_target_at(p.num(Key::dlyTime), t, 0.05);
    chorus.mix.set_target_at(p.num(Key::choMix) / 100.0, t, 0.02);
    delay.feedback.set_target_at(p.num(Key::dlyFb) * 0.95 / 100.0, t, 0.02);
    delay.mix.set_target_at(p.num(Key::dlyMix) * 0.9 / 100.0, t, 0.02);
    reverb.mix.set_target_at(p.num(Key::verbMix) * 0.85 / 100.0, t, 0.02);
    mic_level.set_target_at(p.num(Key::micLevel) / 100.0, t, 0.02);
    volume.set_target_at(std::pow(p.num(Key::volume) / 100.0, 1.6), t, 0.02);
    lfo1_wave = wave_from(p.str_(Key::lfoWave));
    lfo1_rate.set_target_at(p.num(Key::lfoRate), t, 0.02);
    set_lfo2_wave();
    lfo2_rate.set_target_at(p.num(Key::lfo2Rate), t, 0.02);
    lfo2_scheduler();
    pump_tick(t);
    refresh_wave();
    refresh_fm();
    refresh_am();
    apply_lfo_routing();
    ir_rebuild_at = t + 0.22;
    clock_apply();
    if (p.str_(Key::vMode) == "poly") mono_settle_to_poly();
}

}  // namespace tessaphon
