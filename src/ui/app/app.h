// The application object: owns the devices and the frame context, and composes each frame
// (polling, ticks, the drawn parts, overlays). Owned by the window thread for the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_io/audio.h"
#include "midi_in/midi.h"
#include "ui/app/settings.h"
#include "ui/frame/frame.h"
#include "ui/style/system_theme.h"

namespace tessaphon::ui {

// A screenshot delivered by the window shell: rows top to bottom, RGB bytes.
struct ShotImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct App : Frame {
    // Device side: both optional so that tests and benchmarks run without sound hardware.
    App(SettingsStore store, std::optional<audio_io::Audio> audio, std::optional<midi::Midi> midi);
    ~App();

    // One frame's work between the toolkit's NewFrame and Render (time in seconds).
    void update(double now_s);
    // Writes the three persistent values into the store.
    void save(SettingsStore& store) const;

    unsigned shot_frame = 0;
    std::string layout_path;           // VOREL_LAYOUT: where to write the controls' rectangles
    unsigned frame_count = 0;
    bool shot_mode = false;            // VOREL_SHOT set
    std::string shot_path;
    bool shot_requested = false;       // shell: capture after rendering this frame
    std::optional<ShotImage> shot_delivered;
    std::optional<int> resize_height;  // shell: set the window's inner height (points)
    std::optional<int> resize_width;   // and its width with it (points; 1340 when unset)
    bool quit = false;                 // shell: close the window
    double midi_checked_at = 0.0;      // last look for a restarted JACK server (seconds)
    SystemTheme system_theme;

    std::optional<audio_io::Audio> audio_device;
    std::optional<midi::Midi> midi_device;
};

// "SAVE 1.2 MB" / "SAVE 640 kB" size text of a take or loop.
std::string size_text(std::uintmax_t bytes);

}  // namespace tessaphon::ui
