// Guided lessons: scheduling and the card floating over the window.
#pragma once

namespace tessaphon::ui {

struct App;

void tick_lesson(App& app, double now_s);
void draw_lessons(App& app);

}  // namespace tessaphon::ui
