// The two views of the routing under the algorithm row: the rack board and the matrix.
// Each draws from the graph and returns at most one edited graph per frame.
#pragma once

#include <optional>

#include <imgui.h>

#include "graph/graph.h"
#include "ui/style/palette.h"

namespace tessaphon::ui {

struct Frame;

std::optional<Graph> rack_view(Frame& app, const Graph& graph, float width);
std::optional<Graph> matrix_view(Frame& app, const Graph& graph, float width);

// A wire from one node centre to another (pixels): a 1.6-point line and a filled arrow head.
void rack_arrow(ImDrawList* dl, ImU32 colour, ImVec2 from, ImVec2 to, float node);
// A feedback loop from its last operator's node to its first, with its depth badge.
// A loop's return line (badge_only false) or its depth badge (true, drawn in front of the nodes);
// lane is the loop's index.
void rack_feedback(ImDrawList* dl, const Palette& pal, int depth, ImVec2 from, ImVec2 to, float node,
                   std::size_t lane = 0, bool badge_only = false);

}  // namespace tessaphon::ui
