// Guided lessons.
#include "ui/lessons/lessons.h"

namespace tessaphon::ui {

void tick_lesson(App&, double) {}
void draw_lessons(App&) {}

}  // namespace tessaphon::ui
