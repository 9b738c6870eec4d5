// The keyboard and performance section.
#include "ui/kb_section/kb_section.h"

namespace tessaphon::ui {

void handle_typing_keys(App&) {}
void tick_demo(App&, double) {}
void draw_kb_section(App&, float) {}

}  // namespace tessaphon::ui
