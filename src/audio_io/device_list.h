// What the device layer offers: the sound systems built in and their devices.
#pragma once

#include <string>
#include <vector>

#include "audio_io/device_choice.h"

namespace tessaphon::audio_io {

// JACK, PulseAudio and ALSA as far as the device layer was built with them, in the order the
// default choice tries them.
std::vector<Backend> compiled_backends();
// "JACK", "PulseAudio", "ALSA".
std::string backend_display_name(Backend b);
// The devices of one sound system; empty when it has none or its server is not running.
std::vector<DeviceEntry> list_devices(Backend b);

// The --list-devices text for one system, or every system built in when `only` is Default.
std::string device_list_text(Backend only);

}  // namespace tessaphon::audio_io
