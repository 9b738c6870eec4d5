// Keeps the sound libraries' own console messages out of the terminal.
#pragma once

namespace tessaphon::audio_io {

// ALSA library errors and JACK client messages (printed while probing servers that are not
// running) are dropped; our own one-line messages say what went wrong.
void silence_backend_chatter();

}  // namespace tessaphon::audio_io
