// What the keyboard and performance section keeps between frames.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaphon::ui {

struct StepDrag {
    int step = 0;
    float start_y = 0.f;  // pixels
    int start_note = 0;
};

struct KbState {
    int octave = 0;                              // -2..2
    std::map<int, std::uint8_t> key_notes;       // typing key (GLFW key code) -> note still held
    std::vector<std::uint8_t> held;              // notes started here and not yet stopped
    std::optional<std::uint8_t> last_note;       // the captions' note; MIDI notes do not set it
    bool hold_on = false, demo_on = false, mic_on = false, freeze_on = false, help_open = false;
    std::size_t demo_step = 0;
    double demo_next = 0.0;                      // seconds
    std::vector<std::pair<double, std::uint8_t>> pending_offs;  // (due seconds, note)
    std::string mic_msg;
    std::optional<StepDrag> drag;
};

}  // namespace tessaphon::ui
