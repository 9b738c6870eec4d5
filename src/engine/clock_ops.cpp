// Applying the clock's queued operations at the top of a block, in insertion order.
#include "clock/retune.h"
#include "engine/engine.h"

namespace tessaphon {

namespace {
// Newest voice whose tag matches; voice_count when none.
std::size_t newest_matching(const Engine& e, std::uint64_t tag) noexcept {
    // The test comes before the decrement, so three voices are visited as 2, 1, 0 and an empty
    // list skips the body without wrapping the unsigned index.
    for (std::size_t i = e.voice_count(); i-- > 0;)
        if (tags_match(e.voice(i).tag, tag)) return i;
    return e.voice_count();
}
}  // namespace

// Runs after drift_step and sh_step in block, so what they queue takes effect before the same
// block's voices render.
void Engine::apply_clock_ops() noexcept {
    for (const ClockOp& op : clock.ops) {
        switch (op.kind) {
            case OpKind::PumpGain: pump_gain.set_target_at(op.value, op.time, op.tau); break;
            case OpKind::DelayTime: delay.time.set_target_at(op.value, op.time, op.tau); break;
            case OpKind::Lfo1Rate: lfo1_rate.set_target_at(op.value, op.time, op.tau); break;
            case OpKind::Lfo2Rate: lfo2_rate.set_target_at(op.value, op.time, op.tau); break;
            // Takes effect at once, without op.time; control_lanes repeats it for each sample
            // while lfo2_sh is set.
            case OpKind::ShValue: sh_value = op.value; break;
            case OpKind::Retune: {
                const std::size_t i = newest_matching(*this, op.tag);
                const double hz = tuning.hz(op.note);
                // The index check must come first, since no match yields voice_count. Released
                // voices keep their pitch, and a note without a positive frequency is ignored.
                if (i < voice_count_ && !voice(i).released_by(op.time) && hz > 0.0)
                    retune_voice(voice(i), params, op.note, hz, op.time, op.tau);
                break;
            }
            case OpKind::AccentKick: {
                const std::size_t i = newest_matching(*this, op.tag);
                // Unlike a retune, this also reaches a voice already released.
                if (i < voice_count_) accent_kick(op.time, voice(i), params);
                break;
            }
            case OpKind::Drift:
                for (std::size_t i = 0; i < voice_count_; ++i) drift_apply_voice(voice(i), params, op.drift, op.time);
                break;
            case OpKind::MonoChange:
                mono_note_change(static_cast<std::uint8_t>(op.note), op.retrigger, op.has_velocity, op.velocity, op.time);
                break;
        }
    }
    // Anything left queued would be applied again next block.
    clock.ops.clear();
}

}  // namespace tessaphon
