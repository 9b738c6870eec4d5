// Device entries read from an open RtAudio instance (device layer internals).
#pragma once

#include <RtAudio.h>

#include <vector>

#include "audio_io/device_choice.h"

namespace tessaphon::audio_io {

RtAudio::Api to_rtaudio_api(Backend b) noexcept;
// Devices that cannot be probed are listed with no channels.
std::vector<DeviceEntry> devices_of(RtAudio& ra);

}  // namespace tessaphon::audio_io
