// The algorithm rack and routing matrix.
#include "ui/panels/algo_row.h"

namespace tessaphon::ui {

void algo_row(App&, float) {}

}  // namespace tessaphon::ui
