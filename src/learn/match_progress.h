// What the learner has done in the sound-matching challenges: the best score of each, kept in
// $XDG_DATA_HOME/vorel/match-progress.json (default ~/.local/share/vorel/) and replaced
// atomically after every new best, so a crash never leaves half a file.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaphon {

struct MatchProgress {
    std::map<std::size_t, int> best;  // challenge number (from 1) -> best score 0..100

    int best_of(std::size_t challenge) const noexcept;  // 0 when never scored
    bool passed(std::size_t challenge) const noexcept;
    // Keeps `score` when it beats the best so far; true when it did.
    bool record(std::size_t challenge, int score);
};

// Where the progress file lives; nothing when neither XDG_DATA_HOME (absolute) nor HOME is set.
std::optional<std::string> match_progress_path();

std::string progress_json(const MatchProgress& p);
// Unknown or malformed entries are dropped; text that is not a progress object gives nothing.
std::optional<MatchProgress> progress_from_json(std::string_view text);

// A missing or unreadable file gives empty progress.
MatchProgress load_match_progress(const std::string& path);
// A temporary file in the same folder, flushed and renamed over the old one; the folder is
// created. True on success.
bool save_match_progress(const std::string& path, const MatchProgress& p);

}  // namespace tessaphon
