// How long the process took from its start to its first frame on screen, for the cold-start
// benchmark (bench/cold_start.sh): with VOREL_STARTUP_TIME set, the window prints it and quits.
#pragma once

#include <optional>

namespace tessaphon::ui {

struct ProcessAge {
    double wall_s = 0.0;  // since the process was started (10 ms grain)
    double cpu_s = 0.0;   // user + system time of all its threads so far (10 ms grain)
};

// From the kernel's record of this process; nullopt where /proc is missing.
std::optional<ProcessAge> process_age();

// True when the run only measures its start-up.
bool startup_timing_requested();

}  // namespace tessaphon::ui
