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
#include <vector>

#include "audio_io/config.h"
#include "audio_io/device_choice.h"
#include "audio_io/device_list.h"
#include "audio_io/rtaudio_devices.h"
#include "audio_io/output_render.h"
#include "audio_io/silence_watch.h"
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

// What the output callback touches: the render (only until the window gives the stream up) and
// this feed. Owned by the window thread; a stream that is abandoned keeps its feed for good.
struct OutputFeed {
    OutputRender<Engine>* render = nullptr;
    unsigned channels = 0;
    SilenceWatch watch;
    std::atomic<std::uint64_t> calls{0};  // every callback, played or not
    std::atomic<bool> busy{false};        // the callback is inside the render (and the engine)
    std::atomic<bool> give_up{false};     // the window took the engine back: render nothing more
};

// Output audio thread. Once the stream has failed or was given up, nothing more reaches the engine
// (a take must not fill with audio the device never played). A failed stream is aborted instead of
// spinning on its errors; one given up plays silence until the window closes it, so that the
// library starts no stop of its own (its JACK side does that on a thread that would race the
// window's close).
int output_callback(void* out, void* /*in*/, unsigned frames, double /*time*/, RtAudioStreamStatus /*status*/,
                    void* user) {
    auto& feed = *static_cast<OutputFeed*>(user);
    feed.calls.fetch_add(1, std::memory_order_relaxed);
    feed.busy.store(true);  // sequentially consistent with give_up: see stop_rendering()
    const bool failed = g_output_fault.failed.load(std::memory_order_relaxed);
    if (failed || feed.give_up.load()) {
        feed.busy.store(false, std::memory_order_release);
        std::memset(out, 0, static_cast<std::size_t>(frames) * feed.channels * sizeof(float));
        return failed ? 2 : 0;
    }
    feed.watch.on_callback(steady_ns());
    feed.render->render(static_cast<float*>(out), frames);
    feed.busy.store(false, std::memory_order_release);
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

// Takes the engine back from the output callback: true once the callback is outside the render
// and will stay out (it checks give_up after raising busy, both sequentially consistent).
bool stop_rendering(OutputFeed& feed) {
    feed.give_up.store(true);
    for (int waited_ms = 0; waited_ms < 200; ++waited_ms) {
        if (!feed.busy.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// True when the stream calls back again within `wait`, i.e. its sound server is still there.
bool calls_back(const OutputFeed& feed, std::chrono::nanoseconds wait) {
    const std::uint64_t before = feed.calls.load(std::memory_order_relaxed);
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < give_up) {
        if (feed.calls.load(std::memory_order_relaxed) != before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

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
    std::unique_ptr<OutputFeed> feed;  // with `output`: both closed or both abandoned
    std::unique_ptr<RtAudio> output;
    // Output streams given up after a loss, with their feeds, until it is safe to let them go
    // (release_abandoned): each holds a library thread and a connection while it exists.
    struct Abandoned {
        std::unique_ptr<RtAudio> stream;
        std::unique_ptr<OutputFeed> feed;
    };
    std::vector<Abandoned> abandoned;
    unsigned stream_frames = 0;  // the output's buffer as the device granted it
    std::string device_status;  // empty while the output plays

    // MicShared: taken by the window thread only.
    std::mutex mic_mu;
    bool mic_producer_free = true;
    bool mic_failed = false;
    // What the input callback reads: on the heap, so that an input stream abandoned at quit keeps it.
    std::unique_ptr<MicFeed> mic_feed = std::make_unique<MicFeed>();
    std::unique_ptr<RtAudio> input;

    ~Impl() {
        // Streams first: no callback may run once the engine and rings go. A stream that will
        // not close is abandoned together with what its callback uses.
        const bool input_closed = close_input();
        if (!input_closed) (void)mic_feed.release();
        const bool output_retired = retire_output();
        release_abandoned();
        for (Abandoned& a : abandoned) {  // still not safe: left to the end of the process
            (void)a.stream.release();
            (void)a.feed.release();
        }
        if (!output_retired || !input_closed) {
            (void)engine.release();
            (void)render.release();
            (void)mic_ring.release();
            (void)snapshots.release();
        }
    }

    std::string open_output();
    bool output_answers() const;
    bool close_input();
    bool retire_output();
    void release_abandoned();
    void lose(const std::string& why);
};

// Lets go of abandoned streams once the library is done with them. A JACK stream is closed by
// the library's own thread when its server goes away; it is deleted once that close has ended
// and never closed by us (a second close at the same time crashes inside jack_deactivate). Any
// other stream that the library has stopped (the callback aborted it after the error) is closed
// here, on a helper thread with a time limit; one that does not close in time stays abandoned.
void Audio::Impl::release_abandoned() {
    for (auto it = abandoned.begin(); it != abandoned.end();) {
        if (!it->stream) {
            it = abandoned.erase(it);
            continue;
        }
        RtAudio& ra = *it->stream;
        bool released = false;
        if (ra.getCurrentApi() == RtAudio::UNIX_JACK) {
            if (!ra.isStreamOpen()) {
                it->stream.reset();
                released = true;
            }
        } else if (!ra.isStreamRunning()) {
            released = close_within(it->stream, kCloseTimeout);
            if (!released) (void)it->feed.release();  // the stuck stream may still call back into it
        }
        if (released || !it->stream) {
            it = abandoned.erase(it);
        } else {
            ++it;
        }
    }
}

// Whether the output still runs and calls back, i.e. its sound server is there.
bool Audio::Impl::output_answers() const {
    if (!output || !feed) return false;
    const auto period = std::chrono::nanoseconds(sr > 0.0 ? static_cast<std::int64_t>(stream_frames * 1e9 / sr) : 0);
    return !g_output_fault.failed.load() && output->isStreamRunning() &&
           calls_back(*feed, std::max<std::chrono::nanoseconds>(std::chrono::milliseconds(150), 3 * period));
}

// Ends the microphone's stream at quit; true when it is closed. A JACK input is closed only while
// its server is there (the output still calls back): once the server has gone, the library
// closes it on a thread of its own, and a second stop at the same time crashes inside
// jack_deactivate. It is deleted when that close has ended, else left to the end of the process.
bool Audio::Impl::close_input() {
    if (!input) return true;
    if (input->getCurrentApi() == RtAudio::UNIX_JACK && input->isStreamOpen() && !output_answers()) {
        (void)input.release();
        return false;
    }
    return close_within(input, kCloseTimeout);
}

// Ends the output stream. One that still calls back (its server is there) is closed; one that
// failed, stopped or fell silent is abandoned with its feed and never stopped or closed again:
// when a JACK server shuts a client down, the library closes that stream on a thread of its own,
// and a second stop at the same time crashes inside the JACK library. True when the callback
// stays out of the engine from now on, so the window thread owns the engine.
bool Audio::Impl::retire_output() {
    if (!output) return true;
    if (!feed) {  // the stream was never opened with a callback
        output.reset();
        return true;
    }
    const bool engine_free = stop_rendering(*feed);
    const bool never_ran = !output->isStreamOpen() && feed->calls.load() == 0;
    const bool alive = output_answers();
    if (never_ran) {
        output.reset();
        feed.reset();
    } else if (alive) {
        // A close that does not end in time goes on on its helper thread and may still call
        // back: the stream is left to it (never closed a second time) and keeps its feed.
        if (close_within(output, kCloseTimeout)) feed.reset();
        else (void)feed.release();
    } else {
        abandoned.push_back({std::move(output), std::move(feed)});
    }
    return engine_free;
}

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
    feed = std::make_unique<OutputFeed>();
    feed->render = render.get();
    feed->channels = cfg.channels;

    RtAudio::StreamParameters params;
    params.deviceId = device;
    params.nChannels = cfg.channels;
    params.firstChannel = 0;
    RtAudio::StreamOptions options;
    options.streamName = kStreamName;
    unsigned frames = buffer_frames;
    g_output_fault.armed.store(false);
    try {
        ra.openStream(&params, nullptr, RTAUDIO_FLOAT32, cfg.rate, &frames, &output_callback, feed.get(), &options,
                      &output_error);
    } catch (const RtAudioError& e) {
        return "output stream: " + e.getMessage() + tried;
    }
    stream_frames = frames;
    feed->watch.reset(static_cast<std::int64_t>(frames * 1e9 / sr));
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

// Gives the output up: the callback renders nothing more, the stream is closed or abandoned
// without waiting on a dead server, and the take, the bounce and the voices are finished here, on
// the window thread, which now owns the engine.
void Audio::Impl::lose(const std::string& why) {
    if (retire_output()) {
        if (engine) {
            if (engine->recording) engine->cmd(Cmd::flag(CmdKind::Record, false));
            if (engine->bouncing) engine->cmd(Cmd::simple(CmdKind::CancelBounce));
            engine->cmd(Cmd::simple(CmdKind::Panic));
            cmds->collect();
        }
    } else {
        // The callback is stuck inside the render: leave everything it could touch alone.
        (void)engine.release();
        (void)render.release();
    }
    // "Connection terminated." reads as "(..., Connection terminated)." in the sentence.
    std::string_view reason = why;
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.remove_suffix(1);
    device_status = "Audio device lost (" + std::string(reason) + "). Press the audio button to reconnect.";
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
    if (!s.output || !s.feed || !s.output->isStreamRunning()) {
        s.lose("the stream stopped");
        return true;
    }
    if (s.feed->watch.silent(steady_ns())) {
        s.lose("no audio for a second");
        return true;
    }
    return false;
}

const std::string& Audio::device_status() const noexcept { return impl_->device_status; }

std::string Audio::reconnect() {
    Impl& s = *impl_;
    if (s.device_status.empty() && s.output && s.output->isStreamRunning()) return {};
    if (!s.retire_output()) {
        (void)s.engine.release();
        (void)s.render.release();
    }
    s.release_abandoned();
    if (!s.engine) return "the old audio stream still holds the engine";
    if (std::string err = s.open_output(); !err.empty()) {
        s.retire_output();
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

        *s.mic_feed = MicFeed{s.mic_ring.get(), cfg.channels};
        RtAudio::StreamParameters params;
        params.deviceId = device;
        params.nChannels = cfg.channels;
        RtAudio::StreamOptions options;
        options.streamName = kStreamName;
        unsigned buffer_frames = s.buffer_frames;
        try {
            ra->openStream(nullptr, &params, RTAUDIO_FLOAT32, cfg.rate, &buffer_frames, &input_callback, s.mic_feed.get(),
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
