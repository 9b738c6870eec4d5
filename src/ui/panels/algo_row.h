// The algorithm row of the FM panel: rack or matrix view of the routing, picker, mutate.
#pragma once

#include <optional>

#include "graph/graph.h"

namespace tessaphon::ui {

struct Frame;

void algo_row(Frame& app, float width);
// The row's two halves, for panels that put the controls beside their title: RACK, MATRIX, the
// picker and MUTATE on one line (the routing they chose, if any; algo_controls_width wide), and
// the rack or matrix view, which stores that routing or its own edit.
std::optional<Graph> algo_controls(Frame& app);
float algo_controls_width();
void algo_view(Frame& app, float width, std::optional<Graph> edited);
// Stores a routing: its text under "algoGraph", then "fb" = its first loop's depth (0 without loops).
void set_graph(Frame& app, const Graph& graph);

}  // namespace tessaphon::ui
