/*
 * Exercises loading and writing the patch library file in real folders under the system's
 * temporary directory. A load returns the entries together with a file record, and the same record
 * goes into the write, which first sets an unreadable or partly readable old file aside and notes
 * the kept name in the record. The tests compare file bytes and folder listings, so that a
 * replaced file, a kept one and a failed write can be told apart. The last tests cover the
 * location derived from environment variables.
 */
#include "state/library_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "state_test_support.h"

namespace tessaphon {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;
using test::read_file;
using test::S;
using test::write_file;

// Directory iteration has no fixed order, so the names are sorted. Comparing the full list also
// reveals stray temporary files.
std::vector<S> names_in(const fs::path& folder) {
    std::vector<S> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh folder per test; the library lives two levels below it, so writes must create
// the folders.
class LibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        S tmpl = (fs::temp_directory_path() / "tessaphon-lib-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer of the
        // string.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        folder_ = root_ / "data" / "vorel";
        path_ = folder_ / "patches.json";
    }
    void TearDown() override {
        std::error_code ec;
        // A test may have left the folder read-only, and then its files could not be removed. The
        // error code keeps this from throwing when the folder was never created.
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    static UserLibrary one_entry(const S& name) { return {{name, {{Key::lvl2, 30.0}, {Key::mode, S("both")}}}}; }

    fs::path root_, folder_, path_;
};

TEST_F(LibraryFileTest, MissingFileIsAnEmptyLibraryAndWriteCreatesTheFolders) {
    LoadedLibrary lib = load_user_patches(path_.string());
    EXPECT_TRUE(lib.patches.empty());
    EXPECT_FALSE(lib.file.unreadable);
    ASSERT_TRUE(write_user_patches(lib.file, one_entry("Pad")));
    EXPECT_EQ(read_file(path_), R"([{"name":"Pad","p":{"lvl2":30,"mode":"both"}}])");
    EXPECT_EQ(names_in(folder_), std::vector<S>{"patches.json"}) << "no temporary file is left behind";
    EXPECT_TRUE(lib.file.kept_as.empty());

    const LoadedLibrary back = load_user_patches(path_.string());
    ASSERT_EQ(back.patches.size(), 1u);
    EXPECT_EQ(back.patches[0].params, (PatchParams{{Key::mode, S("both")}, {Key::lvl2, 30.0}})) << "sanitised on load";
}

TEST_F(LibraryFileTest, ReadableFileIsReplacedWhole) {
    write_file(path_, R"([{"name":"Old","p":{}},{"name":"Other","p":{"lvl2":3}}])");
    LoadedLibrary lib = load_user_patches(path_.string());
    EXPECT_FALSE(lib.file.unreadable);
    EXPECT_EQ(lib.file.trouble, LibraryTrouble::none);
    ASSERT_EQ(lib.patches.size(), 2u);
    // This write does not merge: both Old and Other are gone afterwards, and only the entries
    // passed in remain.
    ASSERT_TRUE(write_user_patches(lib.file, one_entry("New")));
    EXPECT_EQ(names_in(folder_), std::vector<S>{"patches.json"});
    EXPECT_EQ(read_file(path_), patches_json(one_entry("New")));
}

// Skipped elements would be gone after the write: the whole old file is kept first.
TEST_F(LibraryFileTest, PartlyReadableFileIsKeptBeforeTheFirstWrite) {
    // The second element has no "p", so it is the one counted as dropped, while the first is still
    // loaded.
    const S original = R"([{"name":"Old","p":{}},{"name":"broken"}])";
    write_file(path_, original);
    LoadedLibrary lib = load_user_patches(path_.string());
    EXPECT_TRUE(lib.file.unreadable);
    EXPECT_EQ(lib.file.trouble, LibraryTrouble::partly);
    EXPECT_EQ(lib.file.dropped, 1u);
    ASSERT_EQ(lib.patches.size(), 1u);
    ASSERT_TRUE(write_user_patches(lib.file, one_entry("New")));
    ASSERT_TRUE(lib.file.kept_as.starts_with("patches.json.unreadable-"));
    // The kept name is a bare file name and has to be joined to the library's folder.
    EXPECT_EQ(read_file(folder_ / lib.file.kept_as), original);
    EXPECT_EQ(read_file(path_), patches_json(one_entry("New")));
}

TEST_F(LibraryFileTest, NoPlaceMeansNoWrite) {
    // A default record carries no path, the same state that loading gives when no location can be
    // worked out.
    LibraryFile nowhere;
    EXPECT_FALSE(write_user_patches(nowhere, one_entry("x")));
}

struct Unreadable {
    std::string name;
    std::string bytes;
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class UnreadableLibrary : public LibraryFileTest, public ::testing::WithParamInterface<Unreadable> {};

// Never silently overwritten: the first write keeps the old bytes under a stamped name.
TEST_P(UnreadableLibrary, IsKeptBesideTheNewFileBeforeTheFirstWrite) {
    write_file(path_, GetParam().bytes);
    LoadedLibrary lib = load_user_patches(path_.string());
    EXPECT_TRUE(lib.patches.empty());
    ASSERT_TRUE(lib.file.unreadable);

    ASSERT_TRUE(write_user_patches(lib.file, one_entry("Pad")));
    ASSERT_TRUE(lib.file.kept_as.starts_with("patches.json.unreadable-")) << lib.file.kept_as;
    EXPECT_EQ(read_file(folder_ / lib.file.kept_as), GetParam().bytes);
    EXPECT_EQ(read_file(path_), patches_json(one_entry("Pad")));

    // Copied before the second write, so the listing is checked against the first kept name even
    // if that write changes the record.
    const S kept = lib.file.kept_as;
    ASSERT_TRUE(write_user_patches(lib.file, one_entry("Two")));
    EXPECT_EQ(names_in(folder_), (std::vector<S>{"patches.json", kept})) << "kept once, not at every write";
}

// Four ways of not being a patch list: JSON that is cut off, valid JSON that is not an array, a
// byte that is not UTF-8, and a byte order mark with nothing after it.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableLibrary,
                         ::testing::Values(Unreadable{"InvalidJson", "[{\"name\":"}, Unreadable{"Object", "{}"},
                                           Unreadable{"NotUtf8", "[{\"name\":\"\xFF\",\"p\":{}}]"},
                                           Unreadable{"ByteOrderMarkOnly", "\xEF\xBB\xBF"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LibraryFileTest, BackupNameIsTheUtcStamp) {
    EXPECT_EQ(unreadable_backup_name(0), "patches.json.unreadable-1970-01-01T00-00-00Z");
    // 1781506088 is 20619 days and 24488 seconds after the epoch, and 24488 seconds are 06:48:08.
    // The time is written with hyphens in place of colons.
    EXPECT_EQ(unreadable_backup_name(1781506088), "patches.json.unreadable-2026-06-15T06-48-08Z");
}

// The write fails before the rename, so the previous file stays exactly as it was.
TEST_F(LibraryFileTest, FailedWriteInReadOnlyFolderKeepsThePreviousFile) {
    const S before = patches_json(one_entry("Before"));
    write_file(path_, before);
    LoadedLibrary lib = load_user_patches(path_.string());
    // Reading and searching stay allowed, so the folder can still be listed, but no file can be
    // created or renamed in it. The load has to come before this.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(folder_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with permission to write into read-only folders (root); "
                        "FailedWriteBeyondTheFileSizeLimit covers the failing write instead";
    EXPECT_FALSE(write_user_patches(lib.file, one_entry("After")));
    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(names_in(folder_), std::vector<S>{"patches.json"});
}

// Works for every user, root included: the temporary file cannot grow past the limit.
TEST_F(LibraryFileTest, FailedWriteBeyondTheFileSizeLimitKeepsThePreviousFile) {
    const S before = patches_json(one_entry("Before"));
    write_file(path_, before);
    LoadedLibrary lib = load_user_patches(path_.string());
    UserLibrary big = one_entry(S(24, 'x'));
    // 51 entries of about 40 bytes each come to more than 2000 bytes, far over the limit of 256
    // set below.
    for (int i = 0; i < 50; ++i) big.push_back({std::to_string(i), big[0].params});

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
    // one again afterwards.
    small.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked later, because the limit holds for the whole process and
    // would also hit test output that goes to a file.
    const bool ok = write_user_patches(lib.file, big);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(names_in(folder_), std::vector<S>{"patches.json"}) << "the partial temporary file is removed";
    EXPECT_TRUE(write_user_patches(lib.file, big)) << "the next change tries again";
}

// A file the program may not read is not a patch list either: it is kept, not lost.
TEST_F(LibraryFileTest, FileWithoutReadPermissionIsKept) {
    write_file(path_, "[]");
    // The content is a valid empty list, so the missing permission is the only reason for the file
    // to count as unreadable.
    fs::permissions(path_, fs::perms::none);
    if (::access(path_.c_str(), R_OK) == 0) GTEST_SKIP() << "running as root: every file is readable";
    LoadedLibrary lib = load_user_patches(path_.string());
    ASSERT_TRUE(lib.file.unreadable);
    ASSERT_TRUE(write_user_patches(lib.file, one_entry("Pad")));
    EXPECT_FALSE(lib.file.kept_as.empty());
    // Only existence is checked, since the kept file may still lack read permission.
    EXPECT_TRUE(fs::exists(folder_ / lib.file.kept_as));
}

// Remembers an environment variable and puts it back at scope end, unset if it was unset, so other
// tests see the old environment. The value is copied because later changes may invalidate getenv's
// pointer. The name is kept as a bare pointer and must outlive the guard, as a literal does.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const char* v) const { v ? ::setenv(name_, v, 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<S> old_;
};

TEST(LibraryPath, XdgDataHomeThenHome) {
    const EnvGuard home("HOME"), xdg("XDG_DATA_HOME");
    home.set("/home/ada");
    xdg.set("/data/ada");
    EXPECT_EQ(library_path(), "/data/ada/vorel/patches.json");
    EXPECT_EQ(library_display_path(), "/data/ada/vorel/patches.json");
    // A relative value is passed over and HOME decides instead.
    xdg.set("relative/ignored");
    EXPECT_EQ(library_path(), "/home/ada/.local/share/vorel/patches.json");
    EXPECT_EQ(library_display_path(), "~/.local/share/vorel/patches.json");
    // The display path shortens whatever lies below HOME to "~", including a data folder set
    // explicitly. /data/ada above lies outside and is shown in full.
    xdg.set("/home/ada/xdg");
    EXPECT_EQ(library_display_path(), "~/xdg/vorel/patches.json");
    xdg.set(nullptr);
    home.set(nullptr);
    // With neither variable there is no location, and loading still returns a usable empty library
    // with an empty path.
    EXPECT_EQ(library_path(), std::nullopt);
    const LoadedLibrary none = load_user_patches();
    EXPECT_TRUE(none.patches.empty());
    EXPECT_TRUE(none.file.path.empty());
}

}  // namespace
}  // namespace tessaphon
