// Patch manager and describe popovers.
#include "ui/popovers/popovers.h"

namespace tessaphon::ui {

void draw_popovers(App&) {}
void surprise(App&) {}

}  // namespace tessaphon::ui
