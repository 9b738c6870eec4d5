// What the guided lessons keep between frames (window thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaphon::ui {

struct ScheduledNote {
    double on = 0.0;   // seconds; -1 once started
    double off = 0.0;  // seconds
    std::uint8_t note = 0;
};

struct LessonState {
    std::size_t lesson = 0;
    std::size_t lesson_step = 0;
    bool lesson_open = false;
    bool lesson_picking = false;
    std::optional<std::string> spotlight;
    std::vector<ScheduledNote> demo_notes;
    double last_now = 0.0;  // frame time of the latest tick_lesson, seconds
};

}  // namespace tessaphon::ui
