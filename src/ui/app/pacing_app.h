// What the frame pacer needs to know about the application between frames.
#pragma once

namespace tessaphon::ui {

struct App;

// Something on screen moves without input: sound or its tail, the microphone, a drag, the
// sequencer, arpeggiator, recorder or bounce, the demo riff, a lesson's notes, a text caret.
// Also true when news waits from another thread (device lost, a take or loop finished, a new
// MIDI status). Takes the newest snapshot from the engine (cheap) to know whether anything sounds.
bool app_animating(App& app);
// When the next readout expires or a confirmation lapses (window clock), far away when none.
double app_next_deadline(const App& app);

}  // namespace tessaphon::ui
