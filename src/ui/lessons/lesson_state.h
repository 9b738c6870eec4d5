// What the guided lessons keep between frames (window thread).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/catalogue.h"
#include "ui/lessons/match_session.h"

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
    std::uint64_t step_serial = 0;  // bumped by every show_step

    // The window's side of the step shown: its checked task and the spotlight's scrolling.
    std::uint64_t task_serial = ~std::uint64_t{0};  // the step the fields below belong to
    P task_start;                 // the patch right after the step was shown
    bool task_done = false;       // latched: the learner did what the step asks
    int scroll_frames = 0;        // frames left to bring the spotlight into view
    std::array<std::uint64_t, 2> held_before{};  // the notes held in the previous frame
    bool key_held_on_card = false;  // the card's play button is pressed
    std::uint8_t card_note = 60;
    std::uint8_t card_notes = 0;    // how many of card_chord it started
    std::array<std::uint8_t, 3> card_chord{};

    MatchSession match;
};

}  // namespace tessaphon::ui
