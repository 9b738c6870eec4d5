// What a running process holds, read from /proc from outside: resident memory, threads and open
// file descriptors.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tessaphon::testing {

// -1 marks a figure that could not be read. Callers test valid() before they compare two readings.
struct ProcessFigures {
    long rss_kb = -1;
    int threads = -1;
    int open_files = -1;

    bool valid() const { return rss_kb >= 0 && threads >= 0 && open_files >= 0; }
    std::string text() const {
        return "RSS " + std::to_string(rss_kb) + " kB, " + std::to_string(threads) + " threads, " +
               std::to_string(open_files) + " open files";
    }
};

inline ProcessFigures process_figures(pid_t pid) {
    ProcessFigures f;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        // The kernel gives this in kB. A process that has exited but is not yet reaped has no such
        // line, so rss_kb stays -1 and the reading is invalid.
        if (name == "VmRSS:") words >> f.rss_kb;
        if (name == "Threads:") words >> f.threads;
    }
    std::error_code ec;
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(dir + "/fd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    // Set only after a complete walk: if the process goes away halfway, a partial count would look
    // like a real one.
    if (!ec) f.open_files = n;
    return f;
}

}  // namespace tessaphon::testing
