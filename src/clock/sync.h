// Tempo-synced rates read from a patch (`arpBpm` with the sync divisions).
#pragma once

#include <optional>

#include "state/catalogue.h"

namespace tessaphon {

// LFO rate for the division stored under `division_key` at `arpBpm` (0 when absent).
std::optional<double> lfo_sync_hz(const P& patch, Key division_key) noexcept;
// Delay time for `dlySync` at `arpBpm`.
std::optional<double> dly_sync_sec(const P& patch) noexcept;
// LFO 2 rate in Hz: synced from `lfo2Sync`, else `lfo2Rate`.
double lfo2_eff_rate(const P& patch) noexcept;

}  // namespace tessaphon
