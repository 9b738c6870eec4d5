// File-name time stamps for recordings: UTC, year-month-dayThour-minute-second.
#pragma once

#include <ctime>
#include <string>

namespace tessaphon::record {

// Now, e.g. "2025-03-07T09-05-01".
std::string stamp();
// The same for a given instant (seconds since the epoch).
std::string stamp_at(std::time_t t);

}  // namespace tessaphon::record
