// SURPRISE: a random but musically plausible patch, as a raw parameter list.
#pragma once

#include "rt/wyrand.h"
#include "state/sanitize.h"

namespace tessaphon {

// Draws every value from `rng` in a fixed order, so one seed always gives the same list.
// Keys it leaves out (lvl1, ratio1, volume, algoGraph, ...) take their defaults on load;
// without algoGraph the routing follows the drawn algo and fb.
RawParams surprise_diff(WyRand& rng);

// A generator seeded from the system's random source, for one press of SURPRISE.
WyRand surprise_rng();

}  // namespace tessaphon
