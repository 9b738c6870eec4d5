// The algorithm row of the FM panel: rack or matrix view of the routing, picker, mutate.
#pragma once

#include "graph/graph.h"

namespace tessaphon::ui {

struct Frame;

void algo_row(Frame& app, float width);
// Stores a routing: its text under "algoGraph", then "fb" = its first loop's depth (0 without loops).
void set_graph(Frame& app, const Graph& graph);

}  // namespace tessaphon::ui
