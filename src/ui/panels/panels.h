// The header row, the tab strip and the control panels of the three tabs.
#pragma once

#include <string_view>

#include <imgui.h>

#include "ui/panels/panel_table.h"

namespace tessaphon::ui {

struct Frame;

void draw_header(Frame& app, float width);
void draw_tabs(Frame& app, float width);
void draw_panels(Frame& app, float width);
void draw_panel(Frame& app, const PanelRow& row, float width);
void controls_flow(Frame& app, std::string_view section, ImU32 accent, float width, bool compact = false);
void op_grid(Frame& app, float width);

}  // namespace tessaphon::ui
