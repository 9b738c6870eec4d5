// Block-flatness checks and closed-form block reads of a Param.
#include "params/param_block.h"

#include <algorithm>
#include <cmath>

namespace tessaphon {

bool flat_through(const Param& param, double t0, double t_last) noexcept {
    const auto& events = param.events();
    const std::size_t cursor = param.cursor();
    if (cursor < events.size()) {
        const ParamEvent& next = events[cursor];
        if (next.kind == EventKind::LinearRamp || next.time <= t_last) return false;
    }
    if (cursor == 0) return true;
    const ParamEvent& last = events[cursor - 1];
    if (last.kind != EventKind::SetTarget || last.tau <= 0.0) return true;
    return (t0 - last.time) / last.tau >= kSettledTaus;
}

bool fill_param(Param& param, double t0, double dt, std::size_t first, std::size_t n, double* out) noexcept {
    if (n == 0) return true;
    const double t_first = t0 + static_cast<double>(first) * dt;
    const double t_last = t0 + static_cast<double>(first + n - 1) * dt;
    const double v0 = param.value_at(t_first);
    if (flat_through(param, t_first, t_last)) {
        std::fill(out, out + n, v0);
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
            for (std::size_t i = 0; i + 1 < n; ++i) out[i] = v0 + step * static_cast<double>(i);
            out[n - 1] = v1;
            return false;
        }
        if (cursor > 0 && events[cursor - 1].kind == EventKind::SetTarget && events[cursor - 1].tau > 0.0) {
            const ParamEvent& seg = events[cursor - 1];
            const double settle_time = seg.time + kSettledTaus * seg.tau;
            const double ratio = std::exp(-dt / seg.tau);
            double distance = v0 - seg.value;
            for (std::size_t i = 0; i + 1 < n; ++i) {
                const double t = t0 + static_cast<double>(first + i) * dt;
                out[i] = t >= settle_time ? seg.value : seg.value + distance;
                distance *= ratio;
            }
            out[n - 1] = param.value_at(t_last);
            return false;
        }
    }
    out[0] = v0;
    for (std::size_t i = 1; i < n; ++i) out[i] = param.value_at(t0 + static_cast<double>(first + i) * dt);
    return false;
}

}  // namespace tessaphon
