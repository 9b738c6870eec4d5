// The visualisation row (scope, spectrum, explainer) is drawn here.
#include "ui/viz/viz.h"

namespace tessaphon::ui {

void draw_viz(App&, float) {}

}  // namespace tessaphon::ui
