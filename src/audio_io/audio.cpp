// The audio output and microphone streams over RtAudio.
#include "audio_io/audio.h"

#include <RtAudio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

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

// What a stream's error callback saw once its stream ran. RtAudio's error callback carries no user
// pointer, and a process has one output and one input stream, so these are per direction. Written
// on the library's stream thread (which may be the audio thread: no allocation, no locks), read by
// the window thread.
struct StreamFault {
    std::atomic<bool> armed{false};   // set once the stream runs; earlier errors are printed as before
    std::atomic<bool> failed{false};
    char text[256] = {};              // the first error's text, complete once `failed` is seen

    void arm() noexcept {
        failed.store(false);
        text[0] = '\0';
        armed.store(true);
    }
    // True when this error was the first since arm().
    bool record(const std::string& what) noexcept {
        if (!armed.load() || failed.load(std::memory_order_relaxed)) return false;
        const std::size_t n = std::min(what.size(), sizeof text - 1);
        std::memcpy(text, what.data(), n);
        text[n] = '\0';
        failed.store(true, std::memory_order_release);
        return true;
    }
};

StreamFault g_output_fault;
StreamFault g_input_fault;

void output_error(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::DEBUG_WARNING) return;
    if (!g_output_fault.armed.load()) std::fprintf(stderr, "audio output stream error: %s\n", text.c_str());
    else g_output_fault.record(text);  // reported once by Audio::check_device
}

void input_error(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::DEBUG_WARNING) return;
    // The microphone only feeds the ring modulator: its loss is told once and the stream stops.
    if (!g_input_fault.armed.load() || g_input_fault.record(text)) std::fprintf(stderr, "mic stream error: %s\n", text.c_str());
}

std::int64_t steady_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct MicFeed {
    MicRing* ring = nullptr;
    unsigned channels = 0;
};

// What the output callback needs besides the engine: the watch the window thread reads.
struct OutputFeed {
    OutputRender<Engine>* render = nullptr;
    std::atomic<std::int64_t> last_callback_ns{0};  // steady clock, written by the audio thread
    std::atomic<bool> give_up{false};               // the window gave the stream up: render nothing more
};

// Output audio thread. Once the stream has failed, nothing more reaches the engine (a take must
// not fill with audio the device never played) and the stream is aborted instead of spinning.
int output_callback(void* out, void* /*in*/, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                    void* user) {
    auto& feed = *static_cast<OutputFeed*>(user);
    if (feed.give_up.load(std::memory_order_relaxed) || g_output_fault.failed.load(std::memory_order_relaxed)) {
        std::memset(out, 0, static_cast<std::size_t>(frames) * feed.render->channels() * sizeof(float));
        return 2;
    }
    feed.last_callback_ns.store(steady_ns(), std::memory_order_relaxed);
    feed.render->render(static_cast<float*>(out), frames);
    return 0;
}

// Input audio thread.
int input_callback(void* /*out*/, void* in, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                   void* user) {
    if (g_input_fault.failed.load(std::memory_order_relaxed)) return 2;
    const MicFeed& feed = *static_cast<const MicFeed*>(user);
    push_mic_frames(*feed.ring, static_cast<const float*>(in), frames, feed.channels);
    return 0;
}

void close_stream(RtAudio* ra) {
    if (ra == nullptr) return;
    try {
        if (ra->isStreamRunning()) ra->abortStream();
        if (ra->isStreamOpen()) ra->closeStream();
    } catch (const RtAudioError& e) {
        std::fprintf(stderr, "audio stream error: %s\n", e.getMessage().c_str());
    }
}

// Closes a stream without risking a hang on a dead sound server: the work runs on a helper
// thread, and a stream that does not close within `timeout` is abandoned (left allocated, so a
// stuck library thread never touches freed memory). True when it closed.
bool close_within(std::unique_ptr<RtAudio>& ra, std::chrono::milliseconds timeout) {
    if (!ra) return true;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> closed = done->get_future();
    RtAudio* raw = ra.get();
    std::thread([raw, done] {
        close_stream(raw);
        done->set_value();
    }).detach();
    if (closed.wait_for(timeout) == std::future_status::ready) {
        ra.reset();
        return true;
    }
    (void)ra.release();
    return false;
}

constexpr std::chrono::milliseconds kCloseTimeout{1000};
// No callback for this long while the stream should run means the device is gone.
constexpr std::int64_t kSilentDeviceNs = 1'000'000'000;

}  // namespace

struct Audio::Impl {
    DeviceChoice choice;  // what start() was asked for; reconnect() asks again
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
    OutputFeed feed;
    std::unique_ptr<RtAudio> output;
    std::string device_status;  // empty while the output plays
    std::int64_t last_check_ns = 0;  // the window's previous check_device()

    // MicShared: taken by the window thread only.
    std::mutex mic_mu;
    bool mic_producer_free = true;
    bool mic_failed = false;
    MicFeed mic_feed;
    std::unique_ptr<RtAudio> input;

    ~Impl() {
        // Streams first: no callback may run once the engine and rings go. A stream that will
        // not close is abandoned together with what its callback uses.
        const bool input_closed = close_within(input, kCloseTimeout);
        if (!close_within(output, kCloseTimeout) || !input_closed) {
            (void)engine.release();
            (void)render.release();
            (void)mic_ring.release();
            (void)snapshots.release();
        }
    }

    std::string open_output();
    void lose(const std::string& why);
};

// Opens and starts the chosen output at the rate it offers, with the engine (made or remade for
// that rate) in the callback. Empty text on success, else why not, naming what it tried.
std::string Audio::Impl::open_output() {
    const std::string wanted_api = choice.api == Backend::Default ? std::string("the default sound system")
                                                                  : backend_display_name(choice.api);
    try {
        output = std::make_unique<RtAudio>(to_rtaudio_api(choice.api));
        output->showWarnings(false);
    } catch (const RtAudioError& e) {
        return "no audio output device on " + wanted_api + ": " + e.getMessage();
    }
    RtAudio& ra = *output;
    api = ra.getCurrentApi();
    input_device = choice.input_device;
    buffer_frames = choice.buffer_frames != 0 ? choice.buffer_frames : kDefaultBufferFrames;
    const std::string api_name = api_display(api);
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
    const std::string tried = " (tried " + describe_attempt(api_name, entry, cfg.rate, cfg.channels, buffer_frames) + ")";

    if (!engine || sr != cfg.rate) {
        // A new engine for the new rate, playing the patch the old one had.
        std::optional<P> patch;
        if (engine) patch = engine->params;
        sr = cfg.rate;
        engine = std::make_unique<Engine>(sr, *cmds, &audio_taps);
        if (patch) cmds->send(Cmd::load_patch(*patch));
        if (!mic_ring) mic_ring = std::make_unique<MicRing>(mic_ring_capacity(sr));
    }
    channels = cfg.channels;
    render = std::make_unique<OutputRender<Engine>>(*engine, mic_ring.get(), snapshots.get(), cfg.channels);
    feed.render = render.get();
    feed.give_up.store(false);
    feed.last_callback_ns.store(steady_ns());

    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = cfg.channels;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = kStreamName;
    unsigned frames = buffer_frames;
    g_output_fault.armed.store(false);
    try {
        ra.openStream(&params, nullptr, RTAUDIO_FLOAT32, cfg.rate, &frames, &output_callback, &feed, &options,
                      &output_error);
    } catch (const RtAudioError& e) {
        return "output stream: " + e.getMessage() + tried;
    }
    g_output_fault.arm();
    try {
        ra.startStream();
    } catch (const RtAudioError& e) {
        return "output play: " + e.getMessage() + tried;
    }
    if (!ra.isStreamRunning()) return "output play: the stream did not start" + tried;
    device_status.clear();
    return {};
}

// Gives the output up: the callback renders nothing more, the stream is closed without waiting
// on a dead server, and (once it is closed) the take, the bounce and the voices are finished
// here, on the window thread, which now owns the engine.
void Audio::Impl::lose(const std::string& why) {
    feed.give_up.store(true);
    const bool closed = close_within(output, kCloseTimeout);
    if (closed && engine) {
        if (engine->recording) engine->cmd(Cmd::flag(CmdKind::Record, false));
        if (engine->bouncing) engine->cmd(Cmd::simple(CmdKind::CancelBounce));
        engine->cmd(Cmd::simple(CmdKind::Panic));
        cmds->collect();
    } else if (!closed) {
        // The library still holds the stream: leave everything its callback could touch alone.
        (void)engine.release();
        (void)render.release();
    }
    device_status = "Audio device lost (" + why + "). Press the audio button to reconnect.";
    std::fprintf(stderr, "%s\n", device_status.c_str());
}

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

bool Audio::check_device() {
    Impl& s = *impl_;
    if (!s.device_status.empty()) return true;
    if (g_output_fault.failed.load(std::memory_order_acquire)) {
        // "RtApiPulse::callbackEvent: audio write error, ..." -> "audio write error, ..."
        std::string_view why = g_output_fault.text;
        if (const std::size_t colon = why.find(": "); why.find("::") < colon && colon != std::string_view::npos)
            why.remove_prefix(colon + 2);
        s.lose(std::string(why));
        return true;
    }
    const bool running = s.output && s.output->isStreamRunning();
    // Silence only counts while the window kept checking: after the whole process stalled (a
    // suspended machine, a debugger) the callbacks get a moment to resume first.
    const std::int64_t now = steady_ns();
    const bool watched = now - s.last_check_ns < kSilentDeviceNs / 2;
    s.last_check_ns = now;
    const bool silent = watched && now - s.feed.last_callback_ns.load(std::memory_order_relaxed) > kSilentDeviceNs;
    if (!running || silent) {
        s.lose(running ? "no audio for a second" : "the stream stopped");
        return true;
    }
    return false;
}

const std::string& Audio::device_status() const noexcept { return impl_->device_status; }

std::string Audio::reconnect() {
    Impl& s = *impl_;
    if (s.device_status.empty() && s.output && s.output->isStreamRunning()) return {};
    if (s.output && !close_within(s.output, kCloseTimeout)) return "the old audio stream does not close";
    if (!s.engine) return "the old audio stream still holds the engine";
    if (std::string err = s.open_output(); !err.empty()) {
        close_within(s.output, kCloseTimeout);
        return err;
    }
    return {};
}

std::variant<Audio, std::string> start(Backend backend) {
    DeviceChoice choice;
    choice.api = backend;
    return start(choice);
}

std::variant<Audio, std::string> start(const DeviceChoice& choice) {
    auto impl = std::make_unique<Audio::Impl>();
    impl->choice = choice;
    // Queue and triple buffer exist already; now the taps, then the device, the engine and the
    // microphone ring.
    TapEnds ends = record::open_taps();
    if (!ends.audio.connected()) return std::string("record taps already claimed");
    impl->taps.emplace(std::move(ends.taps));
    impl->audio_taps = std::move(ends.audio);
    if (std::string err = impl->open_output(); !err.empty()) return err;
    return Audio(std::move(impl));
}

bool ensure_mic(Audio& audio) {
    Audio::Impl& s = *audio.impl_;
    std::lock_guard lock(s.mic_mu);
    if (s.input && s.input->isStreamRunning() && !g_input_fault.failed.load()) return true;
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
        g_input_fault.arm();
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
