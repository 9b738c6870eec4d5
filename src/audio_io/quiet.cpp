// Library message handlers that print nothing.
#include "audio_io/quiet.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>

namespace tessaphon::audio_io {

namespace {

// The trailing ellipsis is part of the handler type ALSA expects; the arguments are never read.
void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}
void jack_quiet(const char*) {}

}  // namespace

// The handlers apply to the whole process and stay until others are set.
void silence_backend_chatter() {
    snd_lib_error_set_handler(alsa_quiet);
    jack_set_error_function(jack_quiet);
    jack_set_info_function(jack_quiet);
}

}  // namespace tessaphon::audio_io
