// Guided lessons: scheduling and the card floating over the window.
#pragma once

namespace tessaphon::ui {

struct Frame;
struct LessonHost;

// How a lesson reaches the window: presets, the tab, unchecked parameter stores and Demo-tagged notes.
LessonHost lesson_host(Frame& app);

void tick_lesson(Frame& app, double now_s);
void draw_lessons(Frame& app);

}  // namespace tessaphon::ui
