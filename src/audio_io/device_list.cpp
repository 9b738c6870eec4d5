// Listing sound systems and devices through RtAudio.
#include "audio_io/device_list.h"

#include "audio_io/rtaudio_devices.h"

namespace tessaphon::audio_io {

RtAudio::Api to_rtaudio_api(Backend b) noexcept {
    switch (b) {
    case Backend::Jack: return RtAudio::UNIX_JACK;
    case Backend::Pulse: return RtAudio::LINUX_PULSE;
    case Backend::Alsa: return RtAudio::LINUX_ALSA;
    case Backend::Default: break;
    }
    return RtAudio::UNSPECIFIED;
}

std::vector<DeviceEntry> devices_of(RtAudio& ra) {
    std::vector<DeviceEntry> out;
    const unsigned count = ra.getDeviceCount();
    // The device layer's own choice of defaults (its answer when no device says it is one).
    const unsigned default_out = count > 0 ? ra.getDefaultOutputDevice() : 0;
    const unsigned default_in = count > 0 ? ra.getDefaultInputDevice() : 0;
    for (unsigned i = 0; i < count; ++i) {
        DeviceEntry e;
        e.index = i;
        try {
            const RtAudio::DeviceInfo info = ra.getDeviceInfo(i);
            e.name = info.name;
            if (info.probed) {
                e.outputs = info.outputChannels;
                e.inputs = info.inputChannels;
                e.default_output = i == default_out;
                e.default_input = i == default_in;
            }
        } catch (const RtAudioError&) {
            // Listed without channels: it cannot be chosen, but the indices stay those of the device layer.
        }
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Backend> compiled_backends() {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    std::vector<Backend> out;
    for (RtAudio::Api a : apis)
        for (Backend b : {Backend::Jack, Backend::Pulse, Backend::Alsa})
            if (to_rtaudio_api(b) == a) out.push_back(b);
    return out;
}

std::string backend_display_name(Backend b) {
    // The device layer spells them "Jack" and "Pulse".
    if (b == Backend::Jack) return "JACK";
    if (b == Backend::Pulse) return "PulseAudio";
    return RtAudio::getApiDisplayName(to_rtaudio_api(b));
}

std::vector<DeviceEntry> list_devices(Backend b) {
    try {
        RtAudio ra(to_rtaudio_api(b));
        ra.showWarnings(false);
        return devices_of(ra);
    } catch (const RtAudioError&) {
        return {};
    }
}

std::string device_list_text(Backend only) {
    std::string out;
    for (Backend b : compiled_backends()) {
        if (only != Backend::Default && b != only) continue;
        out += format_device_list(backend_display_name(b), backend_word(b), list_devices(b));
    }
    if (out.empty()) out = "the audio API \"" + std::string(backend_word(only)) + "\" is not built in\n";
    return out;
}

}  // namespace tessaphon::audio_io
