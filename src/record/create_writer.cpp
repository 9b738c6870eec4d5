// Opening a new recording file.
#include "record/create_writer.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "record/stamp.h"

namespace tessaphon::record {
namespace fs = std::filesystem;

namespace {

// Picks a folder and opens a new recording there under a time-stamped name. The music directory
// under the home folder is used if it exists or can be made, otherwise the temporary folder, and
// names are tried one by one until exclusive creation succeeds. This bound ends the search: the
// last name tried ends in "-10000.wav".
constexpr int kMaxSuffix = 10000;

// First free name in `folder`; nullopt when the folder refuses new files.
std::optional<NewFile> create_unique(const std::string& folder, const std::string& base, std::uint32_t rate) {
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string name = n == 1 ? base + ".wav" : base + "-" + std::to_string(n) + ".wav";
        const std::string path = (fs::path(folder) / name).string();
        NewFile out;
        bool exists = false;
        if (out.file.create_new(path, rate, &exists).empty()) {
            out.path = path;
            return out;
        }
        // A failure other than a taken name would likely repeat for each suffix, so the search
        // ends and the caller can try another folder.
        if (!exists) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string music_folder(const std::string& home) { return (fs::path(home) / "Music" / "vorel").string(); }

Places places_from_env() {
    Places p;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') p.home = h;
    std::error_code ec;
    fs::path t = fs::temp_directory_path(ec);
    p.temp = ec ? std::string("/tmp") : t.string();
    return p;
}

std::optional<NewFile> create_writer_at(const Places& places, const std::string& prefix,
                                        std::uint32_t rate, std::time_t now) {
    const std::string base = prefix + stamp_at(now);
    std::string folder = places.temp;
    if (places.home) {
        const std::string music = music_folder(*places.home);
        std::error_code ec;
        fs::create_directories(music, ec);
        if (!ec && fs::is_directory(music, ec)) folder = music;
    }
    if (auto f = create_unique(folder, base, rate)) return f;
    // Retries only when the first attempt was elsewhere, since repeating it in the temporary
    // folder would gain nothing; base keeps the same stamp.
    if (folder != places.temp) return create_unique(places.temp, base, rate);
    return std::nullopt;
}

std::optional<NewFile> create_writer(const std::string& prefix, std::uint32_t rate) {
    return create_writer_at(places_from_env(), prefix, rate, std::time(nullptr));
}

}  // namespace tessaphon::record
