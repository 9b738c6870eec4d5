// The window module; its parts (app, style, widgets, panels, keyboard section,
// visualisations, lessons, popovers) live in the folders beside this file.
namespace tessaphon::ui {
int ui_module_anchor = 0;
}
