// Patch-level tempo sync.
#include "clock/sync.h"

#include "clock/divisions.h"

namespace tessaphon {

// Passes the patch's stored divisions and arpBpm to the division tables and hands on their
// nullopt, except in lfo2_eff_rate, which falls back to the free lfo2Rate.
std::optional<double> lfo_sync_hz(const P& patch, Key division_key) noexcept {
    return lfo_sync_hz_for(patch.str_(division_key), patch.num(Key::arpBpm));
}

std::optional<double> dly_sync_sec(const P& patch) noexcept {
    return dly_sync_sec_for(patch.str_(Key::dlySync), patch.num(Key::arpBpm));
}

double lfo2_eff_rate(const P& patch) noexcept {
    if (const auto hz = lfo_sync_hz(patch, Key::lfo2Sync)) return *hz;
    return patch.num(Key::lfo2Rate);
}

}  // namespace tessaphon
