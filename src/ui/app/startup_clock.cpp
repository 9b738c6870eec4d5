#include "ui/app/startup_clock.h"

#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaphon::ui {

std::optional<ProcessAge> process_age() {
    // /proc/self/stat: field 2 (the command name, in parentheses) may hold spaces, so fields are
    // counted after its last ')'. Fields 14 and 15 are user and system time, 22 the start time,
    // all in clock ticks (the start time since boot).
    std::ifstream in("/proc/self/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::array<unsigned long long, 23> field{};  // indexed by field number; 3 is the state letter
    std::string state;
    if (!(rest >> state)) return std::nullopt;
    for (int i = 4; i <= 22; ++i)
        if (!(rest >> field[static_cast<std::size_t>(i)])) return std::nullopt;
    const long hz = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double tick = 1.0 / static_cast<double>(hz);
    ProcessAge age;
    age.wall_s = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
                 static_cast<double>(field[22]) * tick;
    age.cpu_s = static_cast<double>(field[14] + field[15]) * tick;
    return age;
}

bool startup_timing_requested() { return std::getenv("VOREL_STARTUP_TIME") != nullptr; }

}  // namespace tessaphon::ui
