// The user library file: $XDG_DATA_HOME/vorel/patches.json (default
// ~/.local/share/vorel/patches.json). A file that exists but is not a patch list, or one
// some of whose entries cannot be read, is never overwritten: the first write keeps it
// beside the new one as patches.json.unreadable-<UTC stamp>. A symbolic link is written
// through to the file it points at. Files over kLibraryFileLimit are neither read nor written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/user_patches.h"

namespace tessaphon {

inline constexpr std::uintmax_t kLibraryFileLimit = 64u << 20;  // bytes; "64 MB" in the texts
inline constexpr std::string_view kLibraryLimitText = "64 MB";

// Where the library lives; nothing when neither XDG_DATA_HOME (absolute) nor HOME is set.
std::optional<std::string> library_path();
// The same place as people read it: the home folder written as "~".
std::string library_display_path();

// What identifies one version of the file on disk: a rename over it or any write changes it.
struct FileStamp {
    bool exists = false;
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtime_s = 0, mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// How the last read found the file.
enum class LibraryTrouble : std::uint8_t {
    none,        // a patch list, every element read (or no file at all)
    partly,      // a patch list, but `dropped` elements could not be read
    unreadable,  // not a patch list, not UTF-8, or not readable at all
    too_big,     // over kLibraryFileLimit: neither read nor written
};

struct LibraryFile {
    std::string path;         // empty: there is no place to write to
    bool unreadable = false;  // keep the file before writing: unreadable, or some of it dropped
    std::string kept_as;      // file name it was kept under, once a write has done that
    LibraryTrouble trouble = LibraryTrouble::none;
    std::size_t dropped = 0;  // elements the last read skipped
    FileStamp seen;           // the version last read or written by us
    bool opened = false;      // read at least once
};

struct LoadedLibrary {
    UserLibrary patches;
    LibraryFile file;
};

// A missing file (or no place at all) gives an empty library; an unreadable file gives an
// empty one marked to be kept, a partly readable one its readable entries, also marked.
LoadedLibrary load_user_patches();
LoadedLibrary load_user_patches(std::string path);
// Reads the file at file.path again into `patches` (a missing file leaves it as it is) and
// records what was found in `file`.
void read_user_patches(LibraryFile& file, UserLibrary& patches);

// What loading makes of the file's text: its entries sanitised, in file order; nothing when the
// text is not UTF-8 or not a patch list. A leading byte order mark is skipped.
std::optional<UserLibrary> library_from_text(std::string_view text, std::size_t* dropped = nullptr);

// Writes patches_json(library): a temporary file beside the real file (a symbolic link is
// followed), flushed to disk, renamed over the old one, so a failed write leaves the previous
// file as it was. The folder and its parents are created. A file marked to be kept is first
// kept under a new name (file.kept_as); when that is impossible nothing is written. A file over
// the size limit is never replaced. True on success.
bool write_user_patches(LibraryFile& file, std::span<const UserPatch> library);

// The name an unreadable library file is kept under for a given UTC time.
std::string unreadable_backup_name(std::time_t t);

// The file a path finally names, following symbolic links (relative ones from the link's
// folder); the path itself when it is no link. A dangling link gives its target.
std::string resolve_links(const std::string& path);
// The state of the file at `path` (not following a link at the last step).
FileStamp stamp_of(const std::string& path);

// Removes temporary files an interrupted write of ours left beside the library; the count
// removed. Only while holding the library lock: a running write holds it too.
std::size_t remove_leftover_temps(const std::string& path);

// An advisory lock on "<library>.lock" beside the library file, held while it lives. Every
// reader-and-writer of the library takes it, so two windows never interleave a re-read and a
// write. Best effort: where the lock file cannot be made the work goes on unlocked. Only a
// writer creates the library's folder for it (reading an absent library leaves no trace).
class LibraryLock {
public:
    LibraryLock(const std::string& path, bool create_folder);
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tessaphon
