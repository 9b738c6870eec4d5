// What the guided lessons keep between frames.
#pragma once

namespace tessaphon::ui {

// State of the guided lessons (current lesson, step, demo notes).
struct LessonState {};

}  // namespace tessaphon::ui
