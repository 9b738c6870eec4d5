// The audio output and microphone streams over RtAudio.
#include "audio_io/audio.h"

#include <RtAudio.h>

#include <cstdio>
#include <mutex>

#include "audio_io/config.h"
#include "audio_io/device_choice.h"
#include "audio_io/device_list.h"
#include "audio_io/rtaudio_devices.h"
#include "audio_io/output_render.h"
#include "engine/engine.h"
#include "record/writer.h"
#include "rt/mic_ring.h"
#include "rt/triple_buffer.h"

namespace tessaphon::audio_io {
namespace {

constexpr const char* kStreamName = "Tessaphon";

Backend backend_of(RtAudio::Api api) {
    for (Backend b : {Backend::Jack, Backend::Pulse, Backend::Alsa})
        if (to_rtaudio_api(b) == api) return b;
    return Backend::Default;
}

std::string api_display(RtAudio::Api api) {
    const Backend b = backend_of(api);
    return b == Backend::Default ? RtAudio::getApiDisplayName(api) : backend_display_name(b);
}

DeviceCaps output_caps(const RtAudio::DeviceInfo& d) {
    return DeviceCaps{d.probed, d.outputChannels, d.sampleRates, d.preferredSampleRate, static_cast<std::uint32_t>(d.nativeFormats)};
}

DeviceCaps input_caps(const RtAudio::DeviceInfo& d) {
    return DeviceCaps{d.probed, d.inputChannels, d.sampleRates, d.preferredSampleRate, static_cast<std::uint32_t>(d.nativeFormats)};
}

void output_error(RtAudioError::Type /*type*/, const std::string& text) {
    std::fprintf(stderr, "audio output stream error: %s\n", text.c_str());
}

void input_error(RtAudioError::Type /*type*/, const std::string& text) {
    std::fprintf(stderr, "mic stream error: %s\n", text.c_str());
}

struct MicFeed {
    MicRing* ring = nullptr;
    unsigned channels = 0;
};

// Output audio thread.
int output_callback(void* out, void* /*in*/, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                    void* user) {
    static_cast<OutputRender<Engine>*>(user)->render(static_cast<float*>(out), frames);
    return 0;
}

// Input audio thread.
int input_callback(void* /*out*/, void* in, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                   void* user) {
    const MicFeed& feed = *static_cast<const MicFeed*>(user);
    push_mic_frames(*feed.ring, static_cast<const float*>(in), frames, feed.channels);
    return 0;
}

void close_stream(RtAudio* ra) {
    if (ra == nullptr) return;
    try {
        if (ra->isStreamRunning()) ra->stopStream();
        if (ra->isStreamOpen()) ra->closeStream();
    } catch (const RtAudioError& e) {
        std::fprintf(stderr, "audio output stream error: %s\n", e.getMessage().c_str());
    }
}

}  // namespace

struct Audio::Impl {
    RtAudio::Api api = RtAudio::UNSPECIFIED;
    std::string input_device;  // the microphone choice, opened on demand
    unsigned buffer_frames = kDefaultBufferFrames;
    double sr = 0.0;
    unsigned channels = 0;
    std::shared_ptr<CmdQueue> cmds = std::make_shared<CmdQueue>();
    std::unique_ptr<TripleBuffer<Snapshot>> snapshots = std::make_unique<TripleBuffer<Snapshot>>();
    std::optional<Taps> taps;
    AudioTaps audio_taps;  // the engine points here
    std::unique_ptr<Engine> engine;
    std::unique_ptr<MicRing> mic_ring;
    std::unique_ptr<OutputRender<Engine>> render;
    std::unique_ptr<RtAudio> output;

    // MicShared: taken by the window thread only.
    std::mutex mic_mu;
    bool mic_producer_free = true;
    bool mic_failed = false;
    MicFeed mic_feed;
    std::unique_ptr<RtAudio> input;

    ~Impl() {
        // Streams first: no callback may run once the engine and rings go.
        close_stream(input.get());
        close_stream(output.get());
    }
};

Audio::Audio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Audio::Audio(Audio&&) noexcept = default;
Audio& Audio::operator=(Audio&&) noexcept = default;
Audio::~Audio() = default;

CmdQueue& Audio::cmds() noexcept { return *impl_->cmds; }
std::shared_ptr<CmdQueue> Audio::cmds_shared() const { return impl_->cmds; }
bool Audio::poll_snapshot() noexcept { return impl_->snapshots->update(); }
const Snapshot& Audio::snapshot() const noexcept { return impl_->snapshots->read(); }
Taps& Audio::taps() noexcept { return *impl_->taps; }
double Audio::sr() const noexcept { return impl_->sr; }
unsigned Audio::channels() const noexcept { return impl_->channels; }
std::string Audio::backend_name() const { return RtAudio::getApiName(impl_->api); }

std::variant<Audio, std::string> start(Backend backend) {
    DeviceChoice choice;
    choice.api = backend;
    return start(choice);
}

std::variant<Audio, std::string> start(const DeviceChoice& choice) {
    auto impl = std::make_unique<Audio::Impl>();
    const std::string wanted_api = choice.api == Backend::Default ? std::string("the default sound system")
                                                                  : backend_display_name(choice.api);
    try {
        impl->output = std::make_unique<RtAudio>(to_rtaudio_api(choice.api));
        impl->output->showWarnings(false);
    } catch (const RtAudioError& e) {
        return "no audio output device on " + wanted_api + ": " + e.getMessage();
    }
    RtAudio& ra = *impl->output;
    impl->api = ra.getCurrentApi();
    impl->input_device = choice.input_device;
    impl->buffer_frames = choice.buffer_frames != 0 ? choice.buffer_frames : kDefaultBufferFrames;
    const std::string api_name = api_display(impl->api);
    const std::vector<DeviceEntry> devices = devices_of(ra);
    auto picked = select_device(devices, choice.device, Direction::output, api_name);
    if (auto* err = std::get_if<std::string>(&picked)) return *err;
    const unsigned device = std::get<unsigned>(picked);
    const DeviceEntry& entry = devices[device];
    RtAudio::DeviceInfo info;
    try {
        info = ra.getDeviceInfo(device);
    } catch (const RtAudioError& e) {
        return "default output config: " + e.getMessage() + " (tried output device " + std::to_string(device) + " \"" +
               entry.name + "\" on " + api_name + ")";
    }
    auto chosen = choose_output(output_caps(info), choice.rate);
    if (auto* err = std::get_if<std::string>(&chosen)) {
        return *err + " (tried output device " + std::to_string(device) + " \"" + entry.name + "\" on " + api_name +
               (choice.rate != 0 ? " at " + std::to_string(choice.rate) + " Hz)" : ")");
    }
    const StreamConfig cfg = std::get<StreamConfig>(chosen);
    impl->sr = cfg.rate;
    impl->channels = cfg.channels;
    const std::string tried = " (tried " + describe_attempt(api_name, entry, cfg.rate, cfg.channels, impl->buffer_frames) + ")";

    // Queue and triple buffer exist already; now the taps, the engine and the microphone ring.
    TapEnds ends = record::open_taps();
    if (!ends.audio.connected()) return std::string("record taps already claimed");
    impl->taps.emplace(std::move(ends.taps));
    impl->audio_taps = std::move(ends.audio);
    impl->engine = std::make_unique<Engine>(impl->sr, *impl->cmds, &impl->audio_taps);
    impl->mic_ring = std::make_unique<MicRing>(mic_ring_capacity(impl->sr));
    impl->render = std::make_unique<OutputRender<Engine>>(*impl->engine, impl->mic_ring.get(), impl->snapshots.get(), cfg.channels);

    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = cfg.channels;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = kStreamName;
    unsigned buffer_frames = impl->buffer_frames;
    try {
        ra.openStream(&params, nullptr, RTAUDIO_FLOAT32, cfg.rate, &buffer_frames, &output_callback,
                      impl->render.get(), &options, &output_error);
    } catch (const RtAudioError& e) {
        return "output stream: " + e.getMessage() + tried;
    }
    try {
        ra.startStream();
    } catch (const RtAudioError& e) {
        return "output play: " + e.getMessage() + tried;
    }
    if (!ra.isStreamRunning()) return "output play: the stream did not start" + tried;
    return Audio(std::move(impl));
}

bool ensure_mic(Audio& audio) {
    Audio::Impl& s = *audio.impl_;
    std::lock_guard lock(s.mic_mu);
    if (s.input && s.input->isStreamRunning()) return true;
    if (s.mic_failed) return false;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "mic input unavailable: %s\n", why.c_str());
        s.mic_failed = true;
        s.input.reset();
        return false;
    };
    if (!s.mic_producer_free) {
        s.mic_failed = true;
        return false;
    }
    s.mic_producer_free = false;
    try {
        auto ra = std::make_unique<RtAudio>(s.api);
        ra->showWarnings(false);
        const std::vector<DeviceEntry> devices = devices_of(*ra);
        auto picked = select_device(devices, s.input_device, Direction::input, api_display(s.api));
        if (auto* err = std::get_if<std::string>(&picked)) return fail(*err);
        const unsigned device = std::get<unsigned>(picked);
        RtAudio::DeviceInfo info = ra->getDeviceInfo(device);
        auto chosen = choose_input(input_caps(info), s.sr);
        if (auto* err = std::get_if<std::string>(&chosen)) return fail(*err);
        const StreamConfig cfg = std::get<StreamConfig>(chosen);
        if (std::string w = mic_rate_warning(cfg.rate, s.sr); !w.empty()) std::fprintf(stderr, "%s\n", w.c_str());

        s.mic_feed = MicFeed{s.mic_ring.get(), cfg.channels};
        RtAudio::StreamParameters params;
        params.deviceId = device;
        params.nChannels = cfg.channels;
        RtAudio::StreamOptions options;
        options.streamName = kStreamName;
        unsigned buffer_frames = s.buffer_frames;
        try {
            ra->openStream(nullptr, &params, RTAUDIO_FLOAT32, cfg.rate, &buffer_frames, &input_callback, &s.mic_feed,
                           &options, &input_error);
        } catch (const RtAudioError& e) {
            return fail("input stream: " + e.getMessage());
        }
        try {
            ra->startStream();
        } catch (const RtAudioError& e) {
            return fail("input play: " + e.getMessage());
        }
        if (!ra->isStreamRunning()) return fail("input play: the stream did not start");
        s.input = std::move(ra);
        return true;
    } catch (const RtAudioError& e) {
        return fail(e.getMessage());
    }
}

}  // namespace tessaphon::audio_io
