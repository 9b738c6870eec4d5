// tessaphon-render match: parse, build the learner's patch from the challenge, score, print.
#include "cli/match_cmd.h"

#include <charconv>
#include <cstdio>

#include "cli/cli_args.h"
#include "cli/patch_source.h"
#include "learn/challenges.h"
#include "learn/match_score.h"

namespace tessaphon::cli {
namespace {

// Scores an edited challenge patch. run_match parses the arguments, then either lists the
// challenges or takes the chosen one's starting patch, applies the --set edits in order and hands
// the result to match for a score and hints. parse_match_args checks only the form of the
// arguments; whether the challenge exists and a key is unlocked is settled in run_match. fail
// prints the error line and passes its status back, so a caller can report and return in one
// statement.
int fail(const std::string& message, int status) {
    std::fprintf(stderr, "tessaphon-render: %s\n", message.c_str());
    return status;
}

}  // namespace

std::variant<MatchOptions, std::string> parse_match_args(std::span<const std::string_view> args) {
    MatchOptions out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Takes no value, so it must be dealt with before the check for a following argument.
        if (a == "--list") {
            out.list = true;
            continue;
        }
        if (a != "--challenge" && a != "--set") return "unknown option " + quoted(a) + " for match; see --help";
        if (i + 1 >= args.size()) return "option " + quoted(a) + " needs a value";
        // Steps over the value so that the loop does not read it as an option.
        const std::string_view v = args[++i];
        if (a == "--challenge") {
            std::size_t n = 0;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), n);
            // The pointer test refuses trailing text such as "3x". Zero is refused because 0 in
            // out.challenge stands for no challenge given.
            if (res.ec != std::errc() || res.ptr != v.data() + v.size() || n == 0)
                return "bad --challenge " + quoted(v) + " (expected a number from 1)";
            // A repeated --challenge replaces the earlier one, whereas --set edits pile up in
            // order.
            out.challenge = n;
        } else {
            const std::size_t eq = v.find('=');
            if (eq == std::string_view::npos || eq == 0) return "bad --set " + quoted(v) + " (expected key=value)";
            out.sets.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
        }
    }
    // With --list a challenge number is optional, and run_match ignores it if present.
    if (!out.list && out.challenge == 0) return "match needs --challenge N (or --list)";
    return out;
}

int run_match(std::span<const std::string_view> args) {
    auto parsed = parse_match_args(args);
    if (auto* err = std::get_if<std::string>(&parsed)) return fail(*err, 2);
    const MatchOptions& o = std::get<MatchOptions>(parsed);
    // The printed number is the index plus one, the same count from 1 that --challenge takes.
    if (o.list) {
        const auto all = challenges();
        for (std::size_t i = 0; i < all.size(); ++i)
            std::printf("%zu\tlesson %zu\t%.*s\n", i + 1, all[i].lesson + 1, static_cast<int>(all[i].title.size()),
                        all[i].title.data());
        return 0;
    }
    const Challenge* c = challenge(o.challenge);
    if (!c) return fail("no challenge " + std::to_string(o.challenge) + " (there are " +
                            std::to_string(challenges().size()) + ")", 1);
    P own = challenge_start(*c);
    for (const auto& [key, value] : o.sets) {
        const auto k = find_key(key);
        // The lookup is tested first, so k is dereferenced only when it holds a key. An unknown
        // key gets the same message as a locked one, and the first refusal ends the run before any
        // score is printed.
        if (!k || !is_unlocked(*c, *k)) return fail(quoted(key) + " is locked in this challenge", 1);
        if (auto err = apply_set(own, key, value)) return fail(*err, 1);
    }
    const MatchResult r = match(*c, own);
    std::printf("score %d/100 (pass mark %d): %s\n", r.score, kMatchPassMark, r.passed ? "passed" : "not yet");
    for (const std::string& h : r.hints) std::printf("hint: %s\n", h.c_str());
    return 0;
}

}  // namespace tessaphon::cli
