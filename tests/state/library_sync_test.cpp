// The library shared by several windows: locked re-read and merge before every write, kept
// copies of files a write would lose entries of, links, leftovers, odd files, the job thread.
#include "state/library_sync.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "state/library_store.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;
using test::read_file;
using test::S;
using test::write_file;

// Keeps the order of the entries, so the tests can also check that merging appends and replacing
// stays in place.
std::vector<S> names_of(const UserLibrary& lib) {
    std::vector<S> out;
    for (const UserPatch& e : lib) out.push_back(e.name);
    return out;
}

std::vector<S> files_in(const fs::path& folder) {
    std::vector<S> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

UserPatch entry(const S& name, double level = 30.0) { return {name, {{Key::lvl2, level}}}; }

// The fourth value is the generated-name flag, off here: on a clash the typed name is kept and
// gets a number, as in "Pad (2)".
LibraryEdit save(const S& name, double level = 30.0, bool replace = false) {
    return {LibraryEdit::Kind::save, entry(name, level), replace, false, {}};
}

// With the flag set, a clash leads to a new number and not to a suffix: "Patch 1" may become
// "Patch 4".
LibraryEdit generated(const S& name) { return {LibraryEdit::Kind::save, entry(name), false, true, {}}; }

// One window's view of the library: its file record and its copy of the entries.
struct Window {
    LibraryFile file;
    UserLibrary patches;
    // Updates both members as well as the file. An empty list of edits only reads, which is how a
    // window gets its first copy.
    SyncResult edit(std::vector<LibraryEdit> edits) { return sync_library(file, patches, edits); }
};

class LibrarySync : public ::testing::Test {
protected:
    void SetUp() override {
        S tmpl = (fs::temp_directory_path() / "tessaphon-sync-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        folder_ = root_ / "vorel";
        path_ = folder_ / "patches.json";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Window open_window() {
        Window w;
        w.file.path = path_.string();
        w.edit({});
        return w;
    }
    // Loads through a record of its own, so a check does not alter what a window knows about the
    // file.
    UserLibrary on_disk() const { return load_user_patches(path_.string()).patches; }

    fs::path root_, folder_, path_;
};

TEST_F(LibrarySync, TwoWindowsSavingInTurnKeepEachOthersEntries) {
    // Both windows open before anything is written, so each starts with an empty copy and B's save
    // has to pick up A's entry from the file.
    Window a = open_window(), b = open_window();
    ASSERT_TRUE(a.edit({save("From A")}).wrote);
    ASSERT_TRUE(b.edit({save("From B")}).wrote);
    EXPECT_EQ(names_of(on_disk()), (std::vector<S>{"From A", "From B"}));
    EXPECT_EQ(b.patches, on_disk()) << "the writer's copy is what the file holds";

    const SyncResult r = a.edit({save("A again")});
    EXPECT_TRUE(r.read) << "A sees that B replaced the file and reads it again";
    EXPECT_EQ(names_of(on_disk()), (std::vector<S>{"From A", "From B", "A again"}));
    EXPECT_EQ(a.patches, on_disk());

    // A delete in one window is not undone by the other's next write.
    ASSERT_TRUE(b.edit({{LibraryEdit::Kind::remove, entry("From A"), false, false, {}}}).wrote);
    // A's copy still holds "From A" at this point. Writing that copy without reading again would
    // bring the deleted entry back.
    ASSERT_TRUE(a.edit({save("Last")}).wrote);
    EXPECT_EQ(names_of(on_disk()), (std::vector<S>{"From B", "A again", "Last"}));

    // A made the last write itself, so its record still matches the file and the second read is
    // saved.
    const SyncResult quiet = a.edit({save("One more")});
    EXPECT_FALSE(quiet.read) << "a file only we wrote since is not read again";
}

// A name someone else took meanwhile is not overwritten without the user's say: the entry the
// window did not see stays, the new one gets a free name. A confirmed replace replaces.
TEST_F(LibrarySync, NamesTakenByAnotherWindowAreKept) {
    // Both start from an empty library, so A does not know of the two entries that B adds next.
    Window a = open_window(), b = open_window();
    b.edit({save("Pad", 10), generated("Patch 1")});
    // Traced: "Pad" is taken and becomes "Pad (2)", which makes three entries in the file. The
    // generated name then takes the next number, 3 + 1, and becomes "Patch 4".
    const SyncResult r = a.edit({save("Pad", 20), generated("Patch 1")});
    ASSERT_EQ(r.outcomes.size(), 2u);
    EXPECT_EQ(r.outcomes[0].name, "Pad (2)");
    EXPECT_EQ(r.outcomes[1].name, "Patch 4") << "the next number past the entries, none reused";
    EXPECT_EQ(names_of(on_disk()), (std::vector<S>{"Pad", "Patch 1", "Pad (2)", "Patch 4"}));

    a.edit({save("Pad", 50, true)});
    EXPECT_EQ(on_disk()[0], entry("Pad", 50)) << "replaced in place";
    EXPECT_EQ(on_disk().size(), 4u);

    // Deleting what the window showed spares an entry someone else has since put under the name.
    b.edit({save("Pad", 70, true)});
    // The edit carries the entry as A last showed it, with level 50. The file now holds level 70
    // under that name, so the two do not match and nothing is removed.
    const SyncResult del = a.edit({{LibraryEdit::Kind::remove, entry("Pad", 50), false, false, {}}});
    EXPECT_FALSE(del.outcomes[0].changed);
    EXPECT_EQ(on_disk()[0], entry("Pad", 70));
}

// Real contention: two processes, each saving many entries through its own file record.
TEST_F(LibrarySync, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (const char* who : {"a", "b"}) {
        // Separate processes share no memory, so only the locking of the file itself can keep
        // their writes apart.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Window w;
            w.file.path = path_.string();
            bool ok = true;
            // The call stands to the left of && so that it still runs after an earlier failure.
            // The child leaves through _exit, which skips the exit handlers and buffered output
            // inherited from the parent.
            for (int i = 0; i < kEach; ++i) ok = sync_library(w.file, w.patches, std::vector{save(who + std::to_string(i))}).wrote && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Both children must have ended before the file is read, or the count could be taken too
    // early.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<S> names = names_of(on_disk());
    EXPECT_EQ(names.size(), 2u * kEach);
    // The size shows that nothing was lost, and the set shows that no name occurs twice.
    EXPECT_EQ(std::set<S>(names.begin(), names.end()).size(), 2u * kEach);
    EXPECT_EQ(files_in(folder_), (std::vector<S>{"patches.json", "patches.json.lock"})) << "no temporary file left";
}

TEST_F(LibrarySync, PartlyReadableFileIsKeptBeforeTheFirstWriteThatDropsEntries) {
    // Four elements, two of them usable: the second has no "p" and the third is a number, which
    // gives the dropped count of 2.
    const S original = R"([{"name":"Good","p":{"lvl2":1}},{"name":"no params"},7,{"name":"Also good","p":{}}])";
    write_file(path_, original);
    Window w = open_window();
    ASSERT_EQ(w.file.trouble, LibraryTrouble::partly);
    EXPECT_EQ(w.file.dropped, 2u);
    EXPECT_EQ(names_of(w.patches), (std::vector<S>{"Good", "Also good"}));
    EXPECT_EQ(read_file(path_), original) << "reading changes nothing";

    const SyncResult r = w.edit({save("New")});
    ASSERT_TRUE(r.wrote);
    ASSERT_TRUE(r.kept_as.starts_with("patches.json.unreadable-")) << r.kept_as;
    EXPECT_EQ(r.kept_for, LibraryTrouble::partly);
    // The kept copy must match byte for byte, because the two dropped elements exist nowhere else
    // once the new file is written.
    EXPECT_EQ(read_file(folder_ / r.kept_as), original);
    EXPECT_EQ(names_of(on_disk()), (std::vector<S>{"Good", "Also good", "New"}));
    EXPECT_TRUE(w.edit({save("Next")}).kept_as.empty()) << "kept once";
}

// The list of names must not be empty, since the test looks into the first entry. A missing level
// means that the value is expected to be dropped.
struct OddFile {
    std::string name;
    std::string text;
    std::vector<S> names;  // entries read
    std::optional<double> lvl2;  // the first entry's level, when it survives
};

class OddLibraryFile : public LibrarySync, public ::testing::WithParamInterface<OddFile> {};

// An odd byte or number costs at most that value, never the whole library.
TEST_P(OddLibraryFile, LosesOnlyWhatCannotBeRead) {
    write_file(path_, GetParam().text);
    // Losing a single value does not count as trouble. That is reserved for whole entries or files
    // that cannot be read, so no copy would be set aside here.
    const LoadedLibrary lib = load_user_patches(path_.string());
    EXPECT_EQ(lib.file.trouble, LibraryTrouble::none);
    ASSERT_EQ(names_of(lib.patches), GetParam().names);
    const auto level = std::find_if(lib.patches[0].params.begin(), lib.patches[0].params.end(),
                                    [](const auto& kv) { return kv.first == Key::lvl2; });
    if (GetParam().lvl2)
        EXPECT_EQ(level->second, PVal(*GetParam().lvl2));
    else
        EXPECT_EQ(level, lib.patches[0].params.end()) << "the value is dropped, the default fills it on load";
}

// 1e999 does not fit a double, so the level is dropped, whether negative or written as text. 1e300
// is finite and is therefore clamped to 100.
INSTANTIATE_TEST_SUITE_P(
    Files, OddLibraryFile,
    ::testing::Values(
        OddFile{"ByteOrderMark", "\xEF\xBB\xBF[{\"name\":\"Pad\",\"p\":{\"lvl2\":30}}]", {"Pad"}, 30.0},
        OddFile{"HugeNumber", R"([{"name":"Pad","p":{"lvl2":1e999,"cutoff":900}},{"name":"B","p":{}}])", {"Pad", "B"},
                std::nullopt},
        OddFile{"HugeNegative", R"([{"name":"Pad","p":{"lvl2":-1e999}}])", {"Pad"}, std::nullopt},
        OddFile{"HugeAsText", R"([{"name":"Pad","p":{"lvl2":"1e999"}}])", {"Pad"}, std::nullopt},
        OddFile{"OutOfRangeClamped", R"([{"name":"Pad","p":{"lvl2":1e300}}])", {"Pad"}, 100.0}),
    [](const auto& info) { return info.param.name; });

TEST_F(LibrarySync, ALinkedLibraryIsWrittenThroughToItsTarget) {
    // The target has another name and folder than the link, so the listings below show which of
    // the two the lock file is named after.
    const fs::path real = root_ / "synced" / "my-patches.json";
    write_file(real, R"([{"name":"Old","p":{}}])");
    fs::create_directories(folder_);
    // A relative target counts from the folder that holds the link, not from the working
    // directory.
    fs::create_symlink("../synced/my-patches.json", path_);  // relative, as people make them

    Window w = open_window();
    EXPECT_EQ(names_of(w.patches), std::vector<S>{"Old"});
    ASSERT_TRUE(w.edit({save("New")}).wrote);
    EXPECT_TRUE(fs::is_symlink(path_)) << "the link stays a link";
    EXPECT_EQ(names_of(load_user_patches(real.string()).patches), (std::vector<S>{"Old", "New"}));
    // The lock lies beside the real file, so a window that opens the target directly and one that
    // comes through the link meet at the same lock.
    EXPECT_EQ(files_in(real.parent_path()), (std::vector<S>{"my-patches.json", "my-patches.json.lock"}));
    EXPECT_EQ(files_in(folder_), std::vector<S>{"patches.json"});

    // A dangling link: the file is made where it points.
    fs::remove(real);
    // Only the target was removed and the link still exists. That has to read as an empty library,
    // like a missing file.
    Window fresh = open_window();
    EXPECT_TRUE(fresh.patches.empty());
    ASSERT_TRUE(fresh.edit({save("First")}).wrote);
    EXPECT_EQ(names_of(load_user_patches(real.string()).patches), std::vector<S>{"First"});
}

TEST_F(LibrarySync, LeftoverTemporaryFilesAreRemovedAtStart) {
    write_file(path_, R"([{"name":"Pad","p":{}}])");
    // Names that begin with the library's name followed by ".tmp-" and numbers are the leftovers.
    // The kept copy and the unrelated file written below must survive the clean-up.
    for (const char* name : {"patches.json.tmp-4242-0", "patches.json.tmp-4242-1", "patches.json.tmp-77-3"})
        write_file(folder_ / name, S(1000, 'x'));
    write_file(folder_ / "patches.json.unreadable-2026-01-01T00-00-00Z", "kept");
    write_file(folder_ / "notes.txt", "mine");
    // Built by hand because open_window discards the result, and the number of removed files is
    // reported only by this first call.
    Window w;
    w.file.path = path_.string();
    const SyncResult r = w.edit({});
    EXPECT_EQ(r.temps_removed, 3u);
    EXPECT_EQ(files_in(folder_), (std::vector<S>{"notes.txt", "patches.json", "patches.json.lock",
                                                 "patches.json.unreadable-2026-01-01T00-00-00Z"}));
    EXPECT_EQ(names_of(w.patches), std::vector<S>{"Pad"});
}

// Over the size limit: nothing is read, and the file is never replaced.
TEST_F(LibrarySync, FileOverTheSizeLimitIsLeftUntouched) {
    write_file(path_, "[]");
    // One byte over the limit. The text still starts with "[]", but the size alone must decide,
    // before any reading.
    fs::resize_file(path_, kLibraryFileLimit + 1);  // sparse: no real disk space used
    // Taken after the resize, so the equal stamp at the end shows that neither opening nor saving
    // touched the file.
    const FileStamp before = stamp_of(path_.string());
    Window w = open_window();
    EXPECT_EQ(w.file.trouble, LibraryTrouble::too_big);
    EXPECT_TRUE(w.patches.empty());
    const SyncResult r = w.edit({save("Pad")});
    EXPECT_FALSE(r.wrote);
    EXPECT_TRUE(r.too_big);
    // The edit is applied to the window's copy even though nothing reaches the disk.
    EXPECT_EQ(names_of(w.patches), std::vector<S>{"Pad"}) << "kept in memory for the session";
    EXPECT_EQ(stamp_of(path_.string()), before);
    EXPECT_TRUE(r.kept_as.empty());
}

TEST(LibraryNames, GeneratedNamesSkipTakenNumbers) {
    // The search starts at the number of entries plus one and moves on while the name is taken: 4
    // is taken, so 5. After one entry is erased it starts at 3, finds 3 and 4 taken, and ends at 5
    // again.
    UserLibrary lib = {entry("a"), entry("Patch 3"), entry("Patch 4")};
    EXPECT_EQ(next_patch_name(lib), "Patch 5") << "three entries would give Patch 4, which is taken";
    lib.erase(lib.begin());
    EXPECT_EQ(next_patch_name(lib), "Patch 5");
    EXPECT_EQ(next_patch_name({entry("a"), entry("b")}), "Patch 3");
    EXPECT_EQ(free_name({entry("Pad"), entry("Pad (2)")}, "Pad"), "Pad (3)");
    // The name already has 24 characters and " (2)" needs 4, so the first 20 are kept.
    EXPECT_EQ(free_name({entry("abcdefghijklmnopqrstuvwx")}, "abcdefghijklmnopqrstuvwx"), "abcdefghijklmnopqrst (2)")
        << "cut so the name stays within 24 characters";
}

TEST(LibraryNames, ImportKeepsBothOnAClashAndSkipsExactCopies) {
    UserLibrary lib = {entry("Pad", 30), entry("Lead", 40)};
    // Traced in order: the first Pad differs from the one present and becomes "Pad (2)", Lead is
    // identical and is skipped, the second Pad becomes "Pad (3)", and New goes in unchanged.
    // Renamed entries also count as added, hence 3 and 2, and the example is the first new name.
    const auto list = parse_patch_list(R"([{"name":"Pad","p":{"lvl2":99}},{"name":"Lead","p":{"lvl2":40}},)"
                                       R"({"name":"Pad","p":{"lvl2":98}},{"name":"New","p":{}}])");
    ASSERT_TRUE(list);
    const ImportCount count = import_patch_list(lib, *list);
    EXPECT_EQ(count.added, 3u);
    EXPECT_EQ(count.renamed, 2u);
    EXPECT_EQ(count.already, 1u) << "the same sound under the same name is already there";
    EXPECT_EQ(count.example, "Pad (2)");
    EXPECT_EQ(names_of(lib), (std::vector<S>{"Pad", "Lead", "Pad (2)", "Pad (3)", "New"}));
    EXPECT_EQ(lib[0], entry("Pad", 30)) << "the entry already there is untouched";
    EXPECT_EQ(lib[2], entry("Pad (2)", 99));
}

// The job thread: edits submitted while a job runs follow in the next one; the window's copy
// always shows every submitted edit; what is still queued at the end is written on the way out.
TEST_F(LibrarySync, StoreRunsOffTheCallingThreadAndWritesEverythingSubmitted) {
    write_file(path_, R"([{"name":"Pad","p":{}}])");
    {
        // The inner scope matters: the store is destroyed at its end, and the checks after it rely
        // on the queue having been written by then.
        LibraryStore store(path_.string());
        std::vector<LibraryStore::News> news;
        // Waits for each job and collects its news until nothing is left to run, so the last
        // element describes the newest state.
        auto drain = [&] {
            while (store.busy()) {
                store.wait();
                if (auto n = store.poll()) news.push_back(std::move(*n));
            }
        };
        // The first news comes from reading alone, before any edit has been submitted.
        drain();
        ASSERT_EQ(news.size(), 1u);
        EXPECT_TRUE(news[0].first);
        EXPECT_EQ(names_of(news[0].patches), std::vector<S>{"Pad"});

        store.submit(save("One"));
        store.submit(save("Two"));
        // A second window writes while jobs may be running. Where its entry lands depends on
        // timing, so the names are sorted before they are compared.
        Window other = open_window();
        other.edit({save("Elsewhere")});
        store.submit(save("Three"));
        drain();
        std::vector<S> names = names_of(news.back().patches);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<S>{"Elsewhere", "One", "Pad", "Three", "Two"}));
        EXPECT_EQ(news.back().patches, on_disk());
        // Edits may share a job or be spread over several, so only the total number of outcomes is
        // fixed.
        std::size_t outcomes = 0;
        for (const auto& n : news) outcomes += n.sync.outcomes.size();
        EXPECT_EQ(outcomes, 3u);

        // There is no drain after these two on purpose: destroying the store has to write them.
        store.submit(save("At exit"));
        store.submit(save("At exit too"));
    }
    const std::vector<S> names = names_of(on_disk());
    // Five entries from before plus two. The last two sit at the end in the order in which they
    // were submitted.
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names[5], "At exit");
    EXPECT_EQ(names[6], "At exit too");
}

}  // namespace
}  // namespace tessaphon
