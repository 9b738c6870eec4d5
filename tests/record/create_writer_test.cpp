/*
 * Checks which folder a new take is created in and how its file is named. Tests pass in the
 * folders and a fixed time, so the full paths can be compared exactly. The folder under home is
 * tried first, then the temporary one, and an empty result means that neither worked. The last
 * test covers how those places are taken from the environment.
 */
#include "record/create_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "record/scratch_dir.h"

namespace tessaphon::record {
namespace {

namespace fs = std::filesystem;
constexpr std::time_t kT = 1741338301;  // 2025-03-07 09:05:01 UTC

class CreateWriter : public ::testing::Test {
protected:
    // Two separate folders, so the parent of a created file tells which place was chosen.
    testing::ScratchDir home_, temp_;
    Places places() const { return Places{home_.path(), temp_.path()}; }
};

TEST_F(CreateWriter, NamesByPrefixAndStampInsideHomeMusicFolderCreatedOnDemand) {
    auto rec = create_writer_at(places(), "vorel-", 48000, kT);
    auto loop = create_writer_at(places(), "vorel-loop-", 48000, kT);
    ASSERT_TRUE(rec && loop);
    EXPECT_EQ(rec->path, home_.sub("Music/vorel/vorel-2025-03-07T09-05-01.wav"));
    EXPECT_EQ(loop->path, home_.sub("Music/vorel/vorel-loop-2025-03-07T09-05-01.wav"));
    EXPECT_TRUE(rec->file.is_open());
    EXPECT_TRUE(fs::exists(rec->path));
}

// The time is fixed, so all four takes ask for the same name. Each file stays on disk after its
// writer goes out of scope, and numbering starts at -2 for the second.
TEST_F(CreateWriter, SameSecondTakesGetNumberedInsteadOfOverwriting) {
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        auto f = create_writer_at(places(), "vorel-", 48000, kT);
        ASSERT_TRUE(f);
        paths.push_back(f->path);
    }
    const std::string base = home_.sub("Music/vorel/vorel-2025-03-07T09-05-01");
    EXPECT_EQ(paths, (std::vector<std::string>{base + ".wav", base + "-2.wav", base + "-3.wav", base + "-4.wav"}));
}

TEST_F(CreateWriter, WithoutHomeUsesTheTemporaryFolder) {
    auto f = create_writer_at(Places{std::nullopt, temp_.path()}, "vorel-", 48000, kT);
    ASSERT_TRUE(f);
    EXPECT_EQ(fs::path(f->path).parent_path(), fs::path(temp_.path()));
}

TEST_F(CreateWriter, UncreatableMusicFolderFallsBackToTemporaryFolder) {
    // A plain file where the "Music" folder should be makes the folder impossible.
    { std::FILE* f = std::fopen(home_.sub("Music").c_str(), "w"); std::fclose(f); }
    auto f = create_writer_at(places(), "vorel-", 48000, kT);
    ASSERT_TRUE(f);
    EXPECT_EQ(fs::path(f->path).parent_path(), fs::path(temp_.path()));
}

TEST_F(CreateWriter, NoWritableFolderAtAllGivesNoWriter) {
    // Unlike the music folder, a missing temporary folder is not created.
    EXPECT_FALSE(create_writer_at(Places{std::nullopt, temp_.sub("missing/deeper")}, "vorel-", 48000, kT));
}

TEST(RecordPlaces, HomeFromEnvironmentAndUnsetOrEmptyHomeIsNone) {
    const char* old = std::getenv("HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("HOME", "/some/home", 1);
    EXPECT_EQ(places_from_env().home, std::optional<std::string>("/some/home"));
    unsetenv("HOME");
    EXPECT_EQ(places_from_env().home, std::nullopt);
    setenv("HOME", "", 1);
    EXPECT_EQ(places_from_env().home, std::nullopt);
    EXPECT_FALSE(places_from_env().temp.empty());
    // Testing the pointer and not the text restores an empty HOME as empty and an unset one as
    // unset.
    if (old) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
}  // namespace tessaphon::record
