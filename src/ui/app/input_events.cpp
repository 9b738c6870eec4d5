// The replay of stamped input events, frame by frame.
#include "ui/app/input_events.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaphon::ui {

namespace {

bool valid_button(int code) noexcept { return code >= 0 && code < 5; }

// What one frame has taken so far, for deciding where its share ends.
struct FrameSoFar {
    std::array<std::pair<int, int>, 32> changed{};  // (kind, code) of keys and buttons that changed
    std::size_t changed_count = 0;
    bool button_taken = false;      // motion after a button event waits for the next frame
    bool moved_while_down = false;  // a button event after drag motion waits for the next frame
    bool scrolled = false;

    bool changed_before(std::pair<int, int> id) const {
        const auto end = changed.begin() + static_cast<std::ptrdiff_t>(changed_count);
        return std::find(changed.begin(), end, id) != end;
    }
};

}  // namespace

double InputReplay::last_press(int button) const noexcept {
    return valid_button(button) ? last_press_[static_cast<std::size_t>(button)] : -1.0;
}

FrameBatch InputReplay::take(std::span<const InputEvent> queue, std::optional<PixelRect> wheel_widget) {
    FrameBatch b;
    FrameSoFar f;
    std::size_t i = 0;
    for (; i < queue.size(); ++i) {
        const InputEvent& e = queue[i];
        if (e.kind == InputEvent::key || e.kind == InputEvent::button) {
            // A key or button that changes twice within one frame would look unchanged to the toolkit.
            const bool repeat = e.kind == InputEvent::key && e.action == kRepeat;
            if (!repeat) {
                const std::pair<int, int> id{e.kind, e.code};
                if (f.changed_before(id) || f.changed_count == f.changed.size()) break;
                if (e.kind == InputEvent::button && f.moved_while_down) break;
                f.changed[f.changed_count++] = id;
            }
        }
        if (e.kind == InputEvent::cursor) {
            if (f.button_taken) break;
            if (std::any_of(down_.begin(), down_.end(), [](bool d) { return d; })) f.moved_while_down = true;
            b.pointer = std::array<double, 2>{e.x, e.y};
        } else if (e.kind == InputEvent::button) {
            f.button_taken = true;
            b.pointer = std::array<double, 2>{e.x, e.y};
            if (!valid_button(e.code)) continue;
            const auto k = static_cast<std::size_t>(e.code);
            down_[k] = e.action == kPress;
            if (e.action != kPress) continue;
            b.pressed[k] = true;
            b.press_time[k] = e.time;
            last_press_[k] = e.time;
            Press& first = pair_start_[k];
            const bool near = std::abs(e.x - first.x) < kDoubleClickPx && std::abs(e.y - first.y) < kDoubleClickPx;
            if (first.time >= 0.0 && e.time - first.time < kDoubleClickS && near) {
                b.double_click[k] = true;
                first.time = -1.0;  // a third click starts a new pair
            } else {
                first = {e.time, e.x, e.y};
            }
        } else if (e.kind == InputEvent::scroll) {
            const bool begins = latch_ == WheelLatch::none || e.time - last_wheel_ >= kWheelPauseS;
            if (begins && f.scrolled) break;  // one gesture per frame: the next one is judged anew
            if (begins) {
                latch_ = wheel_widget && wheel_widget->contains(e.x, e.y) ? WheelLatch::widget : WheelLatch::page;
                b.wheel_gesture_began = true;
            }
            last_wheel_ = e.time;
            f.scrolled = true;
            b.wheel = latch_;
            if (latch_ == WheelLatch::widget) {
                b.widget_dy += e.dy;
            } else {
                b.page_dx += e.dx;
                b.page_dy += e.dy;
            }
        }
    }
    b.count = i;
    b.down = down_;
    return b;
}

}  // namespace tessaphon::ui
