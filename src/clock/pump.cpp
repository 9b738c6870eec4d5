// Pump beat scheduling.
#include "clock/pump.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

// Ducks the gain on each beat with a fast glide down and, 30 ms later, a slower one back to unity.
// cs.next_pump_beat keeps the beat grid between calls, so a new window continues after the last
// beat queued.
void pump_schedule(ClockState& cs, double now, double amount, double bpm, std::string_view division) noexcept {
    if (amount > 0.0) {
        if (!cs.pump_running) {
            cs.pump_running = true;
            cs.next_pump_beat = now + 0.02;
        }
        const double period = 60.0 / std::max(bpm, 0.000001) * (division == "1/8" ? 0.5 : 1.0);
        if (!(period > 0.0) || !std::isfinite(period)) return;
        // Skips missed beats in whole periods to stay on the grid: period 0.5, beat 1.0 and now
        // 2.2 give ceil(2.4) = 3 periods, so 2.5.
        if (cs.next_pump_beat < now)
            cs.next_pump_beat += std::ceil((now - cs.next_pump_beat) / period) * period;
        // Amount 100 dips to 0.15, amount 50 to 0.575.
        const double duck = 1.0 - 0.85 * amount / 100.0;
        // Capped so an absurd tempo cannot spin here; the rest follows next block.
        for (int n = 0; n < 32 && cs.next_pump_beat < now + 0.12; ++n) {
            cs.push_op({.kind = OpKind::PumpGain, .value = duck, .time = cs.next_pump_beat, .tau = 0.004});
            cs.push_op({.kind = OpKind::PumpGain, .value = 1.0, .time = cs.next_pump_beat + 0.03,
                        .tau = 0.22 * period});
            cs.next_pump_beat += period;
        }
    } else if (cs.pump_running) {
        cs.pump_running = false;
        cs.push_op({.kind = OpKind::PumpGain, .value = 1.0, .time = now, .tau = 0.05});
    }
}

}  // namespace tessaphon
