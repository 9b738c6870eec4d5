// Plain records the voice hands to its operator kernels: steps of the evaluation order,
// per-frame gains and the unison copies' state. No functions, so every kernel build can include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaphon::voice_detail {

inline constexpr std::size_t kChunk = 128;  // frames per inner pass
inline constexpr std::size_t kLoops = 4;

// One operator of the evaluation order, resolved once per block.
struct OpStep {
    std::uint8_t op = 0;
    std::uint8_t wave = 0;  // wave code (kWaveSine ...)
    bool carrier = false;
    bool modulator = false;
    double offset_hz = 0.0;  // fm_offset for non-carriers
    std::uint8_t src_count = 0;
    std::array<std::uint8_t, 6> src{};
    std::uint8_t head_mask = 0;  // loops whose feedback enters here
    std::uint8_t tail_mask = 0;  // loops fed from this output
};

// Per-frame, per-operator values shared by all copies (one index computation).
struct OperatorLanes {
    std::array<std::array<double, kChunk>, 7> freq_ratio;    // Hz: f * ratio
    std::array<std::array<double, kChunk>, 7> carrier_gain;  // level / 100
    std::array<std::array<double, kChunk>, 7> mod_gain;      // (level^2 0.0013 + I weight) / 2pi
    std::array<std::array<double, kChunk>, kLoops> fb_gain;  // fb * 0.5 / 2pi
    // Share of the loop's input taken from its smoothed copy (0 up to depth 60, see LoopTone).
    std::array<std::array<double, kChunk>, kLoops> fb_smooth;
};

// How feedback loops are kept stable and free of offset (per voice, see Voice::init).
struct LoopTone {
    double smooth_pole = 0.0;  // one-pole low-pass on the fed-back sum, a fixed corner in Hz
    double dc_coeff = 0.0;     // one-pole tracking of the offset removed from loop carriers
    std::uint8_t dc_mask = 0;  // bit e: carrier e is a loop member whose offset is removed
};

// Copy state, [copy][operator] / [copy][loop] as the voice stores it.
struct CopyState {
    std::array<std::array<double, 7>, 7>* phase;
    std::array<std::array<double, 7>, 7>* prev_mod;
    std::array<std::array<double, kLoops>, 7>* fb_out;
    std::array<std::array<double, kLoops>, 7>* fb_prev;
    std::array<std::array<double, kLoops>, 7>* fb_smoothed;  // low-passed fb_out + fb_prev
    std::array<std::array<double, 7>, 7>* dc;                // offset tracked per carrier
    const std::array<double, 7>* det_mul;
    const std::array<double, 7>* pan_l;
    const std::array<double, 7>* pan_r;
};

}  // namespace tessaphon::voice_detail
