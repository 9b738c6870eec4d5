// Pump: tempo-locked ducking of the master output, queued as pump-gain glides.
#pragma once

#include <string_view>

#include "clock/clock_state.h"

namespace tessaphon {

// Queues every beat that falls before now + 0.12 s. amount is `pumpAmt`
// (0..100); division "1/8" beats twice per quarter. When the amount drops to 0
// a running pump glides back to unity. Audio thread.
void pump_schedule(ClockState& cs, double now, double amount, double bpm, std::string_view division) noexcept;

}  // namespace tessaphon
