// The keyboard and performance section: typing keys, transport, arpeggiator, sequencer, keys.
#pragma once

namespace tessaphon::ui {

struct Frame;

void handle_typing_keys(Frame& app);    // once per frame, before drawing
void tick_demo(Frame& app, double now_s);  // demo riff and its scheduled key-ups
// The keyboard card: transport block beside the on-screen keys. Its height is fixed
// (kb_section_height), so the window can pin it to its bottom edge.
void draw_kb_section(Frame& app, float width);
float kb_section_height();
// The performance card: arpeggiator and tap tempo, XY pad, MIDI learn and microphone, sequencer.
void draw_perform_section(Frame& app, float width);
// The help text behind the keyboard card's "?", floating above the card while open.
void draw_kb_help(Frame& app);

}  // namespace tessaphon::ui
