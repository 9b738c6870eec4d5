// The header row, the tab strip and the control panels of the three tabs.
#pragma once

#include <string_view>

#include <imgui.h>

#include "ui/panels/panel_table.h"

namespace tessaphon::ui {

struct App;

void draw_header(App& app, float width);
void draw_tabs(App& app, float width);
void draw_panels(App& app, float width);
void draw_panel(App& app, const PanelRow& row, float width);
void controls_flow(App& app, std::string_view section, ImU32 accent, float width);
void op_grid(App& app, float width);

}  // namespace tessaphon::ui
