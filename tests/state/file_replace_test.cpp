// Replacing a file whole: the new text or the old one, and never a temporary left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/scratch_dir.h"
#include "state/file_replace.h"

namespace tessaphon::state {
namespace {

using tessaphon::testing::ScratchDir;

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t files_in(const std::string& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

TEST(FileReplace, ReplacesTheTextWholeAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.sub("dump.txt");
    for (const Durability d : {Durability::flushed, Durability::cached}) {
        ASSERT_TRUE(replace_file(path, "first\n", d));
        ASSERT_TRUE(replace_file(path, "second, longer\n", d));
        EXPECT_EQ(read(path), "second, longer\n");
        EXPECT_EQ(files_in(dir.path()), 1u);
    }
}

TEST(FileReplace, AFailedWriteKeepsTheOldFileAndCleansUp) {
    ScratchDir dir;
    const std::string path = dir.sub("kept.txt");
    ASSERT_TRUE(replace_file(path, "old\n", Durability::flushed));
    // A directory standing where the temporary goes: the rename over a directory fails.
    const std::string target_dir = dir.sub("gone");
    std::filesystem::create_directory(target_dir);
    EXPECT_FALSE(replace_file(target_dir, "new\n", Durability::flushed));
    EXPECT_TRUE(std::filesystem::is_directory(target_dir));
    EXPECT_EQ(files_in(dir.path()), 2u) << "the temporary must go when the rename fails";
    EXPECT_FALSE(replace_file(dir.sub("no/such/folder/file.txt"), "x", Durability::cached));
    EXPECT_EQ(read(path), "old\n");
}

}  // namespace
}  // namespace tessaphon::state
