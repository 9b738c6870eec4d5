// Library file I/O. POSIX calls rather than streams, so every failure is seen: a short
// write, a failed flush to disk, a failed rename.
#include "state/library_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "state/file_replace.h"
#include "state/json_text.h"

namespace tessaphon {
namespace {

// Finds, reads and replaces the user's patch library on disk. Reading follows links to the real
// file, loads it within a size limit, parses it and records in LibraryFile what was seen and what
// went wrong. Writing relies on that record: it refuses a file that was too big to load, and sets
// aside one that was not fully understood before replacing it. New content goes to a temporary
// file in the same folder, is flushed, and then takes over the name by rename. Neither reading nor
// writing takes the LibraryLock, so a caller that needs both as one step holds it around them.
constexpr std::string_view kRelativePath = "vorel/patches.json";

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The root keeps its slash: "/a" gives "/", "/a/b" gives "/a", and a bare name gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

FileStamp stamp_from(const struct stat& st);

enum class ReadOutcome { ok, missing, failed, too_big };

// The whole file, at most kLibraryFileLimit bytes; `stamp` is the version read.
ReadOutcome read_whole(const std::string& path, std::string& out, FileStamp& stamp) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // No such file, or a part of the path is no folder: there is no library yet.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::failed;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadOutcome::failed;
    }
    // Taken from the open descriptor, not the path, so it describes the file whose bytes are read
    // even if another file is renamed over the path meanwhile.
    stamp = stamp_from(st);
    if (static_cast<std::uintmax_t>(st.st_size) > kLibraryFileLimit) {
        ::close(fd);
        return ReadOutcome::too_big;
    }
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::failed;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > kLibraryFileLimit) {  // grew while being read
            ::close(fd);
            return ReadOutcome::too_big;
        }
    }
    ::close(fd);
    return ReadOutcome::ok;
}

FileStamp stamp_from(const struct stat& st) {
    // A file replaced by rename normally has another inode number, so the change shows even when
    // size and time happen to match.
    return FileStamp{true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::string_view kTempInfix = ".tmp-";

// A new file beside `path` that no one else uses; -1 on failure.
int create_temp(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process id and counter keep processes and threads apart, as in
        // "patches.json.tmp-4242-0". A leftover with the same name makes O_EXCL fail with EEXIST,
        // and the next number is tried. The file sits beside the target because rename cannot
        // cross file systems.
        temp = path + std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is already visible, this makes it durable
    ::close(fd);
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat lets a dangling link count as a taken name. Errors other than ENOENT also count as
    // taken, so a doubtful name is not overwritten.
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Keeps the unreadable file under a fresh name; the new file then replaces only the
// original name. A hard link keeps the old bytes in place without reading them (the
// file may not even be readable); where links are refused, the file is moved instead.
bool keep_unreadable(LibraryFile& file, const std::string& target) {
    const std::string base = unreadable_backup_name(std::time(nullptr));
    const std::string folder = parent_of(target);
    const auto kept = [&file](std::string name) {
        file.kept_as = std::move(name);
        file.unreadable = false;
        file.dropped = 0;
        return true;
    };
    const auto gone = [&file] {  // the old file has disappeared: nothing is left to keep
        file.unreadable = false;
        return true;
    };
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        const std::string backup = folder + "/" + name;
        if (::link(target.c_str(), backup.c_str()) == 0) return kept(std::move(name));
        if (errno == EEXIST) continue;
        if (errno == ENOENT) return gone();
        // rename, unlike link, would silently replace an existing backup, so the name is checked
        // once more before moving.
        if (exists(backup)) continue;
        if (::rename(target.c_str(), backup.c_str()) == 0) return kept(std::move(name));
        return errno == ENOENT ? gone() : false;
    }
    return false;
}

}  // namespace

std::optional<std::string> library_path() {
    // A relative XDG_DATA_HOME is ignored and HOME is used instead. env turns empty variables into
    // nullopt, so front() has a character to look at.
    if (auto data = env("XDG_DATA_HOME"); data && data->front() == '/') return *data + "/" + std::string(kRelativePath);
    if (auto home = env("HOME")) return *home + "/.local/share/" + std::string(kRelativePath);
    return std::nullopt;
}

std::string library_display_path() {
    const std::optional<std::string> path = library_path();
    if (!path) return "~/.local/share/" + std::string(kRelativePath);
    if (auto home = env("HOME")) {
        std::string prefix = *home;
        // The closing slash keeps a home of "/home/me" from matching "/home/me2/x".
        if (prefix.back() != '/') prefix += '/';
        if (path->starts_with(prefix)) return "~/" + path->substr(prefix.size());
    }
    return *path;
}

std::string unreadable_backup_name(std::time_t t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[32];
    // UTC with dashes in place of colons, so names sort by time; a time of 0 gives
    // "1970-01-01T00-00-00Z". The 20 characters fit the buffer.
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return "patches.json.unreadable-" + std::string(stamp, n);
}

LoadedLibrary load_user_patches() {
    std::optional<std::string> path = library_path();
    if (!path) return {};
    return load_user_patches(std::move(*path));
}

LoadedLibrary load_user_patches(std::string path) {
    LoadedLibrary out;
    out.file.path = std::move(path);
    read_user_patches(out.file, out.patches);
    return out;
}

// Resets the record of the last read first. patches is assigned only when the text parses, so
// after a missing, oversized or unreadable file it keeps what the caller passed in.
void read_user_patches(LibraryFile& file, UserLibrary& patches) {
    const std::string target = resolve_links(file.path);
    std::string text;
    FileStamp stamp;
    const ReadOutcome outcome = read_whole(target, text, stamp);
    file.opened = true;
    file.seen = stamp;
    file.trouble = LibraryTrouble::none;
    file.dropped = 0;
    file.unreadable = false;
    switch (outcome) {
        case ReadOutcome::missing: return;
        case ReadOutcome::too_big: file.trouble = LibraryTrouble::too_big; return;
        case ReadOutcome::failed:
            file.trouble = LibraryTrouble::unreadable;
            file.unreadable = true;
            return;
        case ReadOutcome::ok: break;
    }
    std::size_t dropped = 0;
    std::optional<UserLibrary> read = library_from_text(text, &dropped);
    if (!read) {
        file.trouble = LibraryTrouble::unreadable;
        file.unreadable = true;
        return;
    }
    patches = std::move(*read);
    if (dropped > 0) {
        file.trouble = LibraryTrouble::partly;
        file.dropped = dropped;
        // The usable entries are loaded, but the flag stays up so that the next write first keeps
        // the original with the entries that were dropped.
        file.unreadable = true;
    }
}

std::optional<UserLibrary> library_from_text(std::string_view text, std::size_t* dropped) {
    // Removed before parsing because the mark is valid UTF-8 but not JSON white space. dropped is
    // written only when a list was read.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark some editors add
    const auto list = json_text::valid_utf8(text) ? read_library_list(text) : std::nullopt;
    if (!list) return std::nullopt;
    if (dropped) *dropped = list->skipped;
    return library_from_list(list->entries);
}

std::string resolve_links(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {  // the system's own limit on links in a row
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        // The size of a link is the length of its target; some file systems report 0, hence the
        // fallback. The extra byte exposes truncation: a result that fills the buffer may be cut
        // short and is not followed.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the folder of the link, not from the working directory:
        // "/a/b" pointing to "c/d" gives "/a/c/d".
        at = target.front() == '/' ? target : parent_of(at) + "/" + target;
    }
    return at;
}

FileStamp stamp_of(const std::string& path) {
    struct stat st;
    // Does not follow links, so resolve the path first when comparing with LibraryFile::seen,
    // which describes the link's target.
    if (::lstat(path.c_str(), &st) != 0) return {};
    return stamp_from(st);
}

std::size_t remove_leftover_temps(const std::string& path) {
    const std::string target = resolve_links(path);
    const std::string folder = parent_of(target);
    // Matches temporary files of any process id, including one still being written, so call this
    // only while no writer is at work.
    const std::string prefix = base_name(target) + std::string(kTempInfix);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (!name.starts_with(prefix)) continue;
        if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

LibraryLock::LibraryLock(const std::string& path, bool create_folder) {
    if (path.empty()) return;
    const std::string target = resolve_links(path);
    std::error_code ec;
    if (create_folder) std::filesystem::create_directories(parent_of(target), ec);
    // The lock lives in its own file because each write puts a new file under the library's name,
    // and a lock on the old one would no longer hold back others. If this open fails, the object
    // simply holds no lock.
    fd_ = ::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // Waits until the present holder lets go; a signal only restarts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);  // a file system without locks: go on unlocked
        fd_ = -1;
        return;
    }
}

LibraryLock::~LibraryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool write_user_patches(LibraryFile& file, std::span<const UserPatch> library) {
    // An oversized file was never loaded, so writing would replace patches the program has not
    // seen.
    if (file.path.empty() || file.trouble == LibraryTrouble::too_big) return false;
    // Renaming onto a link would replace the link itself, so the real file is the target.
    const std::string target = resolve_links(file.path);
    const std::string folder = parent_of(target);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;

    std::string temp;
    const int fd = create_temp(target, temp);
    if (fd < 0) return false;
    // The flush must come before the rename, or a crash could leave the name pointing at
    // incomplete data.
    const bool written = state::write_all(fd, patches_json(library)) && ::fsync(fd) == 0;
    struct stat st;
    const bool stamped = written && ::fstat(fd, &st) == 0;
    const bool closed = ::close(fd) == 0;
    // The order counts: the old file is set aside only once the new one is complete, and the
    // rename comes last. Each failure skips the remaining steps and removes the temporary file.
    if (!written || !stamped || !closed || (file.unreadable && !keep_unreadable(file, target)) ||
        ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder(folder);
    // The rename keeps inode, size and modification time, so the stamp taken from the temporary
    // file fits the library now, and our own write is not taken for an outside change.
    file.seen = stamp_from(st);
    file.trouble = LibraryTrouble::none;
    file.dropped = 0;
    return true;
}

}  // namespace tessaphon
