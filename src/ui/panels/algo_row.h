// The algorithm row of the FM panel: rack or matrix view of the routing, picker, mutate.
#pragma once

namespace tessaphon::ui {

struct App;

void algo_row(App& app, float width);

}  // namespace tessaphon::ui
