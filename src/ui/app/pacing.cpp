// Frame pacing decisions.
#include "ui/app/pacing.h"

#include <algorithm>

namespace tessaphon::ui {

FramePacer::FramePacer(double refresh_hz) noexcept
    : interval_(1.0 / (refresh_hz > 0.0 ? std::clamp(refresh_hz, 20.0, 500.0) : 60.0)) {}

Pace FramePacer::next(const PaceInputs& in) const noexcept {
    Pace p;
    if (in.hidden) {
        // Nothing is drawn; timed notes, lessons and controllers keep going while something moves.
        const bool due = in.animating || in.now >= in.next_deadline;
        if (due && in.now - in.last_frame >= kHiddenTickS) {
            p.frame = true;
            p.draw = false;
        } else {
            p.wait_s = due ? std::max(kHiddenTickS - (in.now - in.last_frame), 1e-3) : kHiddenPollS;
        }
        return p;
    }
    const double earliest = in.last_frame + interval_;
    const bool busy = in.animating || in.input_pending || in.now - in.last_input < kSettleS ||
                      in.now >= in.next_deadline || in.now - in.last_frame >= kHeartbeatS;
    if (busy) {
        if (in.now >= earliest - 1e-6) p.frame = true;
        else p.wait_s = earliest - in.now;
        return p;
    }
    p.wait_s = std::min({kIdlePollS, in.next_deadline - in.now, in.last_frame + kHeartbeatS - in.now});
    // Rounding can leave a wait of nothing at all: the moment has come.
    if (p.wait_s < 1e-6) {
        p.frame = true;
        p.wait_s = 0.0;
    }
    return p;
}

}  // namespace tessaphon::ui
