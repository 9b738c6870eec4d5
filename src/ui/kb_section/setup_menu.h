// The SETUP pill of the transport row and the menu it opens (MPE, tuning, external clock).
#pragma once

namespace tessaphon::ui {

struct Frame;
class RowFlow;

// The pill; its tooltip says what is switched on.
void setup_pill(Frame& app, RowFlow& flow);
// Once per frame, after the main window: the open menu, if any.
void draw_setup_menu(Frame& app);

}  // namespace tessaphon::ui
