// Input events as the window system delivered them, each stamped with its own time, and the
// replay that hands them to the toolkit frame by frame. Pure logic (no window, no toolkit), so
// tests can feed events at any frame rate.
//
// Dear ImGui 1.86 reads key and button state once per frame: a press and a release between two
// frames would be lost, a click would take the frame's time and position, and a drag released
// within the frame of its last motion would lose that motion. The replay therefore takes events
// in order and ends a frame's share early where the toolkit could not tell them apart, and the
// buttons' state the toolkit sees is the state after the events handed over, never the live
// state of the device (which may already be several events further on).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace tessaphon::ui {

struct InputEvent {
    enum Kind { key, button, scroll, character, cursor } kind = key;
    int code = 0, scancode = 0, action = 0, mods = 0;  // key or button; action 0 release, 1 press, 2 repeat
    double dx = 0, dy = 0;                             // scroll steps
    unsigned ch = 0;                                   // character
    double x = 0, y = 0;                               // pointer position at the event (pixels)
    double time = 0;                                   // seconds on the window clock, when delivered
};

inline constexpr int kPress = 1;
inline constexpr int kRelease = 0;
inline constexpr int kRepeat = 2;

// A rectangle in window pixels.
struct PixelRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(double x, double y) const noexcept { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Where a wheel gesture goes: the page under the pointer, or the control it began on.
enum class WheelLatch { none, page, widget };

// What one frame takes from the queue.
struct FrameBatch {
    std::size_t count = 0;                 // events at the front of the queue handed over this frame
    std::optional<std::array<double, 2>> pointer;  // the pointer after the last pointer event taken
    std::array<bool, 5> down{};            // each button's state after this frame's events
    std::array<bool, 5> pressed{};         // a button went down this frame
    std::array<bool, 5> double_click{};    // ... and that press completed a double-click
    std::array<double, 5> press_time{-1, -1, -1, -1, -1};  // stamp of this frame's press
    WheelLatch wheel = WheelLatch::none;   // the latch of this frame's wheel steps
    bool wheel_gesture_began = false;      // the first of those steps began a new gesture
    double page_dx = 0, page_dy = 0;       // wheel steps for the page (the toolkit scrolls)
    double widget_dy = 0;                  // wheel steps for the control the gesture began on
};

class InputReplay {
public:
    static constexpr double kDoubleClickS = 0.30;  // between the two presses
    static constexpr double kDoubleClickPx = 6.0;  // the second press lands this close to the first
    static constexpr double kWheelPauseS = 0.5;    // a pause this long ends a wheel gesture

    // Takes this frame's share of `queue` (oldest first). `wheel_widget` is the rectangle of the
    // wheel-taking control under the pointer in the last frame, if any: a wheel gesture that
    // begins with the pointer inside it turns that control, any other gesture scrolls the page
    // until it pauses.
    FrameBatch take(std::span<const InputEvent> queue, std::optional<PixelRect> wheel_widget);

    // The stamp of the newest press of a button, -1 before any.
    double last_press(int button) const noexcept;
    WheelLatch latch() const noexcept { return latch_; }

private:
    struct Press {
        double time = -1.0, x = 0, y = 0;
    };
    std::array<Press, 5> pair_start_{};   // first press of a possible double-click
    std::array<double, 5> last_press_{-1, -1, -1, -1, -1};
    std::array<bool, 5> down_{};
    WheelLatch latch_ = WheelLatch::none;
    double last_wheel_ = -1e9;
};

}  // namespace tessaphon::ui
