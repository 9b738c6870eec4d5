// Texts for a take cut short by its disk.
#include "record/write_problem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tessaphon::record {
namespace {

// Turns a failed write into a message for the user. take_write_problem first words what was kept,
// then picks the advice by error code, while folder_for_people shortens a file's folder to a form
// that suits the message.
std::string minutes_seconds(std::uint64_t frames, std::uint32_t rate) {
    // Whole seconds, rounded down: 6,000,000 frames at 48000 give 125 s, shown as 2:05; a zero
    // rate gives 0:00 rather than a division by zero.
    const std::uint64_t s = rate > 0 ? frames / rate : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60), static_cast<unsigned long long>(s % 60));
    return text;
}

}  // namespace

std::string take_write_problem(int error, std::uint64_t kept_frames, std::uint32_t rate, const std::string& folder) {
    const std::string outcome =
        kept_frames > 0 ? "the take stopped at " + minutes_seconds(kept_frames, rate) + " and is kept" : "nothing of the take could be kept";
    if (error == ENOSPC || error == EDQUOT)
        return "The disk is full: " + outcome + ". Free some space (empty the trash, or move old takes out of " + folder +
               " in the file manager), then record again.";
    if (error == EFBIG)
        return "The take reached the largest file allowed here: " + outcome +
               ". Start a new take to go on recording, or record shorter takes.";
    return "Writing the take failed (" + std::string(std::strerror(error)) + "): " + outcome + ". Check that " + folder +
           " is on a working disk with free space, then record again.";
}

std::string folder_for_people(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        const std::string h = home;
        if (folder == h) return "~";
        // The added slash keeps the match to whole folder names: with HOME /home/a, /home/a/Music
        // becomes ~/Music but /home/ab stays as it is.
        if (folder.rfind(h + "/", 0) == 0) return "~" + folder.substr(h.size());
    }
    return folder;
}

}  // namespace tessaphon::record
