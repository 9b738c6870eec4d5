// Wave names to codes.
#include "dsp/voice/wave.h"

namespace tessaphon {

// Compares the text exactly, case included, so "Saw" or an unknown name falls through to the sine
// code.
std::uint8_t wave_from(std::string_view name) noexcept {
    if (name == "triangle") return kWaveTriangle;
    if (name == "square") return kWaveSquare;
    if (name == "saw" || name == "sawtooth") return kWaveSaw;
    if (name == "sh") return kWaveSh;
    return kWaveSine;
}

}  // namespace tessaphon
