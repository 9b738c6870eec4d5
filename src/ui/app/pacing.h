// Frame pacing: when the window draws and how long it sleeps. Pure decisions on the window
// clock (seconds); the shell measures the inputs and carries them out.
//
// Frames never come faster than the display refreshes (60 per second when it does not say),
// vsync or not. While something moves (sound, a drag, a lesson's or the demo's notes, a running
// timer) the window draws every refresh; when nothing moves it sleeps until input arrives, a
// readout is due, or a slow heartbeat; while minimised or unmapped it draws nothing and only
// keeps the timed notes and the controllers going.
#pragma once

namespace tessaphon::ui {

struct PaceInputs {
    double now = 0.0;
    double last_frame = -1e9;      // when the previous frame began
    double last_input = -1e9;      // stamp of the newest input event
    double next_deadline = 1e300;  // when a readout or a scheduled note is due
    bool input_pending = false;    // events wait in the queue
    bool animating = false;        // something on screen moves without input
    bool hidden = false;           // minimised, unmapped or zero-sized
};

struct Pace {
    bool frame = false;  // run a frame now
    bool draw = true;    // ... and draw it (false: logic only, the window is not seen)
    double wait_s = 0.0; // otherwise sleep this long at most (input wakes earlier)
};

class FramePacer {
public:
    static constexpr double kSettleS = 0.35;       // full rate after input: hover and popups settle
    static constexpr double kHeartbeatS = 10.0;    // an idle window still redraws this often
    static constexpr double kIdlePollS = 0.1;      // an idle window looks for sound this often
    static constexpr double kHiddenTickS = 0.05;   // logic-only frames while hidden and moving
    static constexpr double kHiddenPollS = 0.25;

    // Display refresh in hertz; 0 or less (unknown) counts as 60.
    explicit FramePacer(double refresh_hz) noexcept;
    double interval() const noexcept { return interval_; }
    Pace next(const PaceInputs& in) const noexcept;

private:
    double interval_;
};

}  // namespace tessaphon::ui
