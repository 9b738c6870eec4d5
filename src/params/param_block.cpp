// Block-flatness checks and closed-form block reads of a Param.
#include "params/param_block.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

// Reads a parameter over a run of frames, avoiding a lookup per frame where it can. A read first
// asks whether the value is held, then moves the cursor to the first frame, tests for flatness,
// and tries a straight line or an exponential before falling back to single lookups. The flatness
// test relies on that cursor, so value_at must have run for the first time beforehand.
bool flat_through(const Param& param, double t0, double t_last) noexcept {
    const auto& events = param.events();
    const std::size_t cursor = param.cursor();
    if (cursor < events.size()) {
        // A ramp shapes the values before its own time, so one that ends beyond t_last still rules
        // out flatness.
        const ParamEvent& next = events[cursor];
        if (next.kind == EventKind::LinearRamp || next.time <= t_last) return false;
    }
    if (cursor == 0) return true;
    const ParamEvent& last = events[cursor - 1];
    if (last.kind != EventKind::SetTarget || last.tau <= 0.0) return true;
    // Testing the earliest time is enough, as the distance only shrinks; with tau 0.01 the run is
    // flat from 0.5 s after the event.
    return (t0 - last.time) / last.tau >= kSettledTaus;
}

bool fill_param(Param& param, double t0, double dt, std::size_t first, std::size_t n, double* out) noexcept {
    if (!read_param(param, t0, dt, first, n, out)) return false;
    if (n > 0) std::fill(out + 1, out + n, out[0]);
    return true;
}

bool read_param(Param& param, double t0, double dt, std::size_t first, std::size_t n, double* out) noexcept {
    if (n == 0) return true;
    const double t_first = t0 + static_cast<double>(first) * dt;
    if (param.held_at(t_first, out[0])) return true;
    const double t_last = t0 + static_cast<double>(first + n - 1) * dt;
    const double v0 = param.value_at(t_first);
    if (flat_through(param, t_first, t_last)) {
        out[0] = v0;
        return true;
    }
    const auto& events = param.events();
    const std::size_t cursor = param.cursor();
    const bool event_inside = cursor < events.size() && events[cursor].time <= t_last;
    if (!event_inside && n > 1) {
        // One segment covers the whole run: evaluate it in closed form
        // instead of searching per frame (the cursor still ends on t_last).
        if (cursor < events.size() && events[cursor].kind == EventKind::LinearRamp) {
            const double v1 = param.value_at(t_last);
            const double step = (v1 - v0) / static_cast<double>(n - 1);
            // With v0 0, v1 1 and n 5 the step is 0.25; the last frame takes v1 itself, free of
            // rounding.
            for (std::size_t i = 0; i + 1 < n; ++i) out[i] = v0 + step * static_cast<double>(i);
            out[n - 1] = v1;
            return false;
        }
        if (cursor > 0 && events[cursor - 1].kind == EventKind::SetTarget && events[cursor - 1].tau > 0.0) {
            const ParamEvent& seg = events[cursor - 1];
            const double settle_time = seg.time + kSettledTaus * seg.tau;
            const double ratio = std::exp(-dt / seg.tau);
            // distance ratio^i, eight frames per step of the chain (the multiplies vectorise).
            double power[8];
            power[0] = 1.0;
            for (std::size_t k = 1; k < 8; ++k) power[k] = power[k - 1] * ratio;
            const double ratio8 = power[7] * ratio;
            double distance = v0 - seg.value;
            const std::size_t m = n - 1;
            std::size_t i = 0;
            // For n 20, m is 19: two rounds fill 0 to 15, the tail fills 16 to 18 and value_at
            // gives frame 19.
            for (; i + 8 <= m; i += 8) {
                for (std::size_t k = 0; k < 8; ++k) out[i + k] = seg.value + distance * power[k];
                distance *= ratio8;
            }
            for (std::size_t k = 0; i + k < m; ++k) out[i + k] = seg.value + distance * power[k];
            // Settled frames get the exact target, where the exponential could leave a tiny
            // remainder.
            if (settle_time <= t_last)
                for (std::size_t j = 0; j < m; ++j)
                    if (t0 + static_cast<double>(first + j) * dt >= settle_time) out[j] = seg.value;
            // Comes after the last use of seg, since value_at may compact the event list and shift
            // what seg refers to.
            out[n - 1] = param.value_at(t_last);
            return false;
        }
    }
    out[0] = v0;
    for (std::size_t i = 1; i < n; ++i) out[i] = param.value_at(t0 + static_cast<double>(first + i) * dt);
    return false;
}

}  // namespace tessaphon
