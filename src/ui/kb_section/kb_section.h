// The keyboard and performance section: typing keys, transport, arpeggiator, sequencer, keys.
#pragma once

namespace tessaphon::ui {

struct Frame;

void handle_typing_keys(Frame& app);    // once per frame, before drawing
void tick_demo(Frame& app, double now_s);  // demo riff and its scheduled key-ups
void draw_kb_section(Frame& app, float width);

}  // namespace tessaphon::ui
