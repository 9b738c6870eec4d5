// The user library file: $XDG_DATA_HOME/vorel/patches.json (default
// ~/.local/share/vorel/patches.json), read once at start and replaced atomically after
// every change. A file that exists but is not a patch list is never overwritten: the
// first write keeps it beside the new one as patches.json.unreadable-<UTC stamp>.
#pragma once

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "state/user_patches.h"

namespace tessaphon {

// Where the library lives; nothing when neither XDG_DATA_HOME (absolute) nor HOME is set.
std::optional<std::string> library_path();
// The same place as people read it: the home folder written as "~".
std::string library_display_path();

struct LibraryFile {
    std::string path;         // empty: there is no place to write to
    bool unreadable = false;  // the file exists but is not a patch list: keep it before writing
    std::string kept_as;      // file name it was kept under, once a write has done that
};

struct LoadedLibrary {
    UserLibrary patches;
    LibraryFile file;
};

// A missing file (or no place at all) gives an empty library; so does an unreadable file,
// which is then marked to be kept. Never reports anything.
LoadedLibrary load_user_patches();
LoadedLibrary load_user_patches(std::string path);

// What loading makes of the file's text: its entries sanitised, in file order; nothing when the
// text is not UTF-8 or not a patch list.
std::optional<UserLibrary> library_from_text(std::string_view text);

// Writes patches_json(library): a temporary file in the same folder, flushed to disk,
// renamed over the old one, so a failed write leaves the previous file as it was. The
// folder and its parents are created. An unreadable old file is first kept under a new
// name (file.kept_as); when that is impossible nothing is written. True on success.
bool write_user_patches(LibraryFile& file, std::span<const UserPatch> library);

// The name an unreadable library file is kept under for a given UTC time.
std::string unreadable_backup_name(std::time_t t);

}  // namespace tessaphon
