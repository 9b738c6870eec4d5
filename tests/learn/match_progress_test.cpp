// The sound-matching progress file: best scores only go up, the text round-trips, a damaged file
// costs nothing but its bad entries, and saving replaces the file whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "learn/match_progress.h"

namespace tessaphon {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test. The destructor deletes it with all its contents, also when a
// failed assertion leaves the test early.
struct TempFolder {
    TempFolder() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "vorel-progress-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// record returns whether the stored best went up: 35 after 40 changes nothing and returns false.
TEST(MatchProgress, KeepsOnlyTheBestScoreOfEachChallenge) {
    MatchProgress p;
    EXPECT_TRUE(p.record(3, 40));
    EXPECT_FALSE(p.record(3, 35));
    EXPECT_TRUE(p.record(3, 82));
    EXPECT_FALSE(p.record(0, 90)) << "challenges count from 1";
    EXPECT_EQ(p.best_of(3), 82);
    EXPECT_TRUE(p.passed(3));
    EXPECT_FALSE(p.passed(4));
    EXPECT_TRUE(p.record(5, 250));
    EXPECT_EQ(p.best_of(5), 100) << "scores are clamped to 0..100";
}

TEST(MatchProgress, TextRoundTripsAndDropsDamagedEntries) {
    MatchProgress p;
    p.record(1, 92);
    p.record(16, 45);
    const auto back = progress_from_json(progress_json(p));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->best, p.best);

    // Only "2" and "4" survive, with 81.6 rounded to 82. The others have a key that is no number,
    // a challenge number of 0, a text value and a negative score.
    const auto mixed = progress_from_json(R"({"best":{"2":70,"x":50,"0":99,"3":"high","4":81.6,"5":-3}})");
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->best_of(2), 70);
    EXPECT_EQ(mixed->best_of(4), 82);
    EXPECT_EQ(mixed->best.size(), 2u) << "bad keys, bad values and zero scores are dropped";
    // Damage to the whole text, a wrong outer type or a cut-off object, gives no value at all
    // instead of an empty progress.
    EXPECT_FALSE(progress_from_json("[1,2]").has_value());
    EXPECT_FALSE(progress_from_json("{\"best\":").has_value());
}

TEST(MatchProgress, SavesIntoAFreshFolderAndReplacesTheFileWhole) {
    TempFolder dir;
    // Neither folder level exists yet, so saving has to create both.
    const std::string path = (dir.path / "data/vorel/match-progress.json").string();
    EXPECT_TRUE(load_match_progress(path).best.empty()) << "a missing file is no progress";
    MatchProgress p;
    p.record(7, 88);
    ASSERT_TRUE(save_match_progress(path, p));
    EXPECT_EQ(load_match_progress(path).best_of(7), 88);
    p.record(8, 12);
    ASSERT_TRUE(save_match_progress(path, p));
    EXPECT_EQ(load_match_progress(path).best, p.best);
    for (const auto& e : fs::directory_iterator(dir.path / "data/vorel"))
        EXPECT_EQ(e.path().filename(), "match-progress.json") << "no temporary file is left behind";

    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(path) << "not json at all";
    EXPECT_TRUE(load_match_progress(path).best.empty());
}

TEST(MatchProgress, LivesInTheUserDataFolder) {
    const char* old_data = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned; later old_data is
    // only tested for null.
    const std::string saved = old_data ? old_data : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(match_progress_path(), std::optional<std::string>("/data/home/vorel/match-progress.json"));
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME does not count, so the path falls back to HOME, which can be
    // checked only where HOME is set.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        EXPECT_EQ(match_progress_path(), std::optional<std::string>(std::string(home) + "/.local/share/vorel/match-progress.json"));
    // Restores the variable for later tests in this process, keeping unset distinct from empty.
    // The checks above do not end the test on failure, so this is reached.
    if (old_data) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace tessaphon
