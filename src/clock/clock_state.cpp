// ClockState list helpers.
#include "clock/clock_state.h"

namespace tessaphon {

// Rebuilds the pool from nothing; a note found in several lists keeps its first place.
void ClockState::seed_pool_from_held() noexcept {
    arp_pool.clear();
    for (auto n : keys_down) list_add(arp_pool, n);
    for (auto n : extra_held) list_add(arp_pool, n);
    for (auto n : sustained) list_add(arp_pool, n);
}

}  // namespace tessaphon
