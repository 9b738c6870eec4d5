// File-name time stamps for recordings.
#include "record/stamp.h"

#include <cstdio>

namespace tessaphon::record {

// Splits the instant into UTC fields and prints them zero-padded with hyphens instead of colons;
// instant 0 gives "1970-01-01T00-00-00".
std::string stamp_at(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string stamp() { return stamp_at(std::time(nullptr)); }

}  // namespace tessaphon::record
