// The audio output (and, on demand, the microphone): opens the default device, runs the engine
// in the output callback and hands snapshots, commands and recorder results to the window.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "engine/snapshot.h"
#include "rt/cmd_queue.h"
#include "rt/taps.h"

namespace tessaphon::audio_io {

// Which sound system to use. Default takes the first that has devices: JACK when a JACK server
// runs, else PulseAudio, else ALSA. The others name one explicitly.
enum class Backend { Default, Jack, Pulse, Alsa };

struct DeviceChoice;  // audio_io/device_choice.h

// Owned by the window thread for the whole run; dropping it stops the streams.
class Audio {
public:
    Audio(Audio&&) noexcept;
    Audio& operator=(Audio&&) noexcept;
    ~Audio();

    // Producer side of the command queue; MIDI gets a clone of the shared pointer.
    CmdQueue& cmds() noexcept;
    std::shared_ptr<CmdQueue> cmds_shared() const;

    // Takes the newest snapshot if one arrived since the last call; true when it did.
    bool poll_snapshot() noexcept;
    const Snapshot& snapshot() const noexcept;

    Taps& taps() noexcept;  // recorder and bounce results
    double sr() const noexcept;  // may change after reconnect()
    unsigned channels() const noexcept;
    std::string backend_name() const;

    // Device loss. Call check_device() once per window frame (at least every 0.25 s): it notices
    // a lost output within 2 s (the sound server went away, the stream failed, or it stopped
    // calling back after it had been playing; a stream that has not got going yet is left to the
    // first two), then gives the stream up without waiting on it, finishes a take or bounce in
    // progress (its result arrives through taps() as usual), silences the voices, prints one
    // line on standard error and returns true; true again on every call until reconnect()
    // succeeds. A lost stream is never stopped or closed at once, only abandoned; reconnect()
    // and the end of the output let it go once the library has stopped it.
    bool check_device();
    // Empty while the output plays; otherwise one line for the status bar, e.g.
    // "Audio device lost (audio write error, Connection terminated). Press the audio button
    // to reconnect."
    const std::string& device_status() const noexcept;
    // The audio button after a loss: opens the output again the way start() did. The engine
    // and its patch carry over (a new engine with the same patch when the device's rate
    // changed). Empty text on success (or when the output already plays), else why not.
    std::string reconnect();

    struct Impl;

private:
    friend std::variant<Audio, std::string> start(const DeviceChoice& choice);
    friend bool ensure_mic(Audio& audio);
    explicit Audio(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Opens the chosen output device (by default the system's default output) and starts the engine
// there, or says why not, naming the device, rate and buffer it tried.
std::variant<Audio, std::string> start(const DeviceChoice& choice);
// The default devices of one sound system.
std::variant<Audio, std::string> start(Backend backend = Backend::Default);

// Opens the chosen input (by default the system's default input) once for the microphone ring;
// true while it runs. After a failure it stays false until the program restarts.
bool ensure_mic(Audio& audio);

}  // namespace tessaphon::audio_io
