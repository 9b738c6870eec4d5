// Guided lessons: scheduling and the card floating over the window.
#pragma once

namespace tessaphon::ui {

struct App;
struct LessonHost;

// How a lesson reaches the App: presets, the tab, unchecked parameter stores and Demo-tagged notes.
LessonHost lesson_host(App& app);

void tick_lesson(App& app, double now_s);
void draw_lessons(App& app);

}  // namespace tessaphon::ui
