// The progress file: {"best":{"1":92,"4":81}}, keys are challenge numbers.
#include "learn/match_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "learn/match_score.h"
#include "state/file_replace.h"
#include "state/json_reader.h"

namespace tessaphon {
namespace {

// Best scores live in an ordered map that record() only ever raises, and they travel between that
// map and a small JSON text. Loading reads the file, parses it and passes each entry through
// record(), so stored scores obey the same limits as fresh ones. Saving turns the map into text,
// makes the folder and hands the text to the file replacer. A load that fails at any step ends in
// empty progress, not an error.
constexpr std::size_t kMaxChallenge = 1000;  // a sanity bound on keys read from the file

}  // namespace

int MatchProgress::best_of(std::size_t challenge) const noexcept {
    const auto it = best.find(challenge);
    return it == best.end() ? 0 : it->second;
}

bool MatchProgress::passed(std::size_t challenge) const noexcept { return best_of(challenge) >= kMatchPassMark; }

bool MatchProgress::record(std::size_t challenge, int score) {
    score = std::clamp(score, 0, 100);
    // best_of() gives 0 for an unscored challenge, so a first score of 0 is not stored and returns
    // false. An equal score also returns false, which tells the caller there is nothing new to
    // save.
    if (challenge == 0 || score <= best_of(challenge)) return false;
    best[challenge] = score;
    return true;
}

std::optional<std::string> match_progress_path() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/vorel/match-progress.json";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/vorel/match-progress.json";
    return std::nullopt;
}

std::string progress_json(const MatchProgress& p) {
    std::string out = "{\"best\":{";
    bool first = true;
    for (const auto& [n, score] : p.best) {
        if (!first) out += ',';
        first = false;
        out += '"' + std::to_string(n) + "\":" + std::to_string(score);
    }
    out += "}}\n";
    return out;
}

std::optional<MatchProgress> progress_from_json(std::string_view text) {
    const std::optional<Json> doc = state::parse_json(text);
    if (!doc) return std::nullopt;
    const Json* best = doc->find("best");
    if (best == nullptr || !best->is_object()) return std::nullopt;
    MatchProgress p;
    for (const Json::Member& m : *best->as_object()) {
        std::size_t n = 0;
        const std::string_view key(m.key);
        const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
        const double* score = m.value.as_number();
        // The number must use up the whole key: "12x" parses as 12 but stops early and is dropped.
        // Overflowing keys are caught by ec, and 0 is refused because challenges count from 1.
        if (ec != std::errc() || end != key.data() + key.size() || n == 0 || n > kMaxChallenge || score == nullptr ||
            !std::isfinite(*score))
            continue;
        // Clamping comes before rounding so that a huge value cannot overflow the conversion:
        // 1e300 becomes 100, and 91.6 becomes 92.
        p.record(n, static_cast<int>(std::lround(std::clamp(*score, 0.0, 100.0))));
    }
    return p;
}

MatchProgress load_match_progress(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both stop here, and whatever was read still goes to the
        // parser. The size test stops the loop once the text has passed 1 MiB.
        if (n <= 0 || text.size() > (1u << 20)) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return progress_from_json(text).value_or(MatchProgress{});
}

bool save_match_progress(const std::string& path, const MatchProgress& p) {
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return false;
    return state::replace_file(path, progress_json(p), state::Durability::flushed);
}

}  // namespace tessaphon
