// The keyboard and performance section: typing keys, transport, arpeggiator, sequencer, keys.
#pragma once

namespace tessaphon::ui {

struct App;

void handle_typing_keys(App& app);    // once per frame, before drawing
void tick_demo(App& app, double now_s);  // demo riff and its scheduled key-ups
void draw_kb_section(App& app, float width);

}  // namespace tessaphon::ui
