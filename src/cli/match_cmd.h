// tessaphon-render match: the score of a patch against a sound-matching challenge.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessaphon::cli {

struct MatchOptions {
    std::size_t challenge = 0;                              // 1-based
    std::vector<std::pair<std::string, std::string>> sets;  // --set key=value, unlocked keys only
    bool list = false;                                      // --list: the challenges, one a line
};

// Arguments after "match". Error text on failure.
std::variant<MatchOptions, std::string> parse_match_args(std::span<const std::string_view> args);

// Runs the command: prints "score N/100 (pass mark 80): passed|not yet" and any hints, or one
// error line; returns the exit status (0 whatever the score, 1 for a bad challenge or value, 2
// for bad arguments).
int run_match(std::span<const std::string_view> args);

inline constexpr std::string_view kMatchUsage =
    "  tessaphon-render match --challenge N [--set key=value]...\n"
    "  tessaphon-render match --list\n"
    "      scores the challenge's starting patch with the --set edits (unlocked controls only)\n"
    "      against its hidden target: 100 is the target's own sound\n";

}  // namespace tessaphon::cli
