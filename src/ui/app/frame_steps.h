// The polling steps of one frame, in the order the frame runs them.
#pragma once

#include <cstdint>

namespace tessaphon::ui {

struct App;

// One MIDI controller message (sustain pedal, learn, or a learned binding through its curve).
void handle_controller(App& app, std::uint8_t controller, std::uint8_t value);

void poll_midi_controllers(App& app);  // sustain, learn, learned bindings
void poll_results(App& app);           // finished takes and loops
void update_readouts(App& app);        // timeouts, recording time, bounce progress

}  // namespace tessaphon::ui
