// Changes to the user library replayed on the file as it is on disk at the moment of writing,
// so several windows (several copies of the program) sharing one library never lose each
// other's entries: each write takes the library lock, reads the file again when someone else
// has replaced it since, applies its own changes on top and writes the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "state/library_file.h"
#include "state/user_patches.h"

namespace tessaphon {

// One change, as the window asked for it.
struct LibraryEdit {
    enum class Kind : std::uint8_t { save, remove, import };
    Kind kind = Kind::save;
    // save: the entry to store; remove: the entry as the window showed it.
    UserPatch entry;
    // save: the user agreed to replace an entry of this name. Without it an entry someone else
    // has meanwhile stored under the name is kept, and this one gets a numbered name.
    bool replace = false;
    // save: the name was made up ("Patch N"); any free number will do.
    bool generated = false;
    std::vector<ListedPatch> list;  // import
};

struct EditOutcome {
    LibraryEdit::Kind kind = LibraryEdit::Kind::save;
    std::string asked;     // save, remove: the entry's name in the edit
    std::string name;      // save: the name the entry was stored under
    bool changed = false;  // remove: an entry went
    ImportCount imported;  // import
};

// Applies one change to a library in memory.
EditOutcome apply_edit(UserLibrary& library, const LibraryEdit& edit);

struct SyncResult {
    std::vector<EditOutcome> outcomes;  // one per edit, in order
    bool wrote = false;                 // edits were given and the file now holds them
    bool too_big = false;               // the file is over the size limit: never read or written
    std::string kept_as;                // a file kept aside by this write (file name)
    LibraryTrouble kept_for = LibraryTrouble::none;  // why: unreadable, or partly
    bool read = false;                  // the file was read (first time, or someone replaced it)
    LibraryTrouble trouble = LibraryTrouble::none;  // what that read found
    std::size_t dropped = 0;
    std::size_t temps_removed = 0;  // leftover temporary files removed (first sync only)
};

// Under the library lock: on the first call removes leftover temporary files and reads the
// file; later reads it again only when it changed since we last read or wrote it (a file that
// has vanished leaves `library` as it is). Then applies `edits` to `library` and, when there
// were any, writes it.
SyncResult sync_library(LibraryFile& file, UserLibrary& library, std::span<const LibraryEdit> edits);

}  // namespace tessaphon
