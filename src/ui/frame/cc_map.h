// The two performance bindings the window keeps between runs: the XY pad's axes and the
// MIDI controllers learned onto controls. Stored by the settings; read by the frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tessaphon::ui {

// The XY pad's two controls, each kept only when it names a continuous control.
struct XyAxes {
    std::optional<std::string> x, y;
};

// Controller number -> control key, controllers in ascending order.
using CcMap = std::map<std::uint8_t, std::string>;

}  // namespace tessaphon::ui
