// The window shell: GLFW window, OpenGL context, the toolkit's frame loop around App::update.
#pragma once

#include <optional>
#include <string>

#include "audio_io/audio.h"
#include "midi_in/midi.h"
#include "ui/app/frame_hook.h"

namespace tessaphon::ui {

// SIGTERM, SIGINT and SIGHUP end the program the normal way (settings saved), even while it starts.
void install_stop_signals();

// Opens the windowing system; false (with a one-line reason) when there is no display.
bool open_display(std::string& why);

// Runs the window until it is closed (or screenshot mode ends); returns the exit status. A hook,
// when given, is polled on every pass of the loop and called after every frame.
int run_window(std::optional<audio_io::Audio> audio, std::optional<midi::Midi> midi, FrameHook* hook = nullptr);

}  // namespace tessaphon::ui
