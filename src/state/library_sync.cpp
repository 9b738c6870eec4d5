// Library edits and the locked re-read, merge and write.
#include "state/library_sync.h"

#include <algorithm>
#include <utility>

namespace tessaphon {
namespace {

EditOutcome outcome_of(const LibraryEdit& edit) {
    EditOutcome out;
    out.kind = edit.kind;
    out.asked = edit.entry.name;
    out.name = edit.entry.name;
    return out;
}

EditOutcome save(UserLibrary& library, const LibraryEdit& edit) {
    EditOutcome out = outcome_of(edit);
    const std::optional<std::size_t> at = find_user_patch(library, edit.entry.name);
    // A generated name never counts as leave to overwrite, even with `replace` set; such an edit
    // falls through and gets a new name.
    if (at && edit.replace && !edit.generated) {
        library[*at].params = edit.entry.params;
        return out;
    }
    // A free name is stored exactly as asked; only a taken one changes, so `asked` and `name` in
    // the outcome differ just when the entry had to move aside.
    if (at) out.name = edit.generated ? next_patch_name(library) : free_name(library, edit.entry.name);
    library.push_back(UserPatch{out.name, edit.entry.params});
    return out;
}

// Removes the entry the window showed; an entry someone else has since stored under that name
// with another sound stays (it was not the one the user chose to delete).
EditOutcome remove(UserLibrary& library, const LibraryEdit& edit) {
    EditOutcome out = outcome_of(edit);
    const auto it = std::find_if(library.begin(), library.end(), [&edit](const UserPatch& e) {
        return e.name == edit.entry.name && same_sound(e.params, edit.entry.params);
    });
    if (it == library.end()) return out;
    library.erase(it);
    out.changed = true;
    return out;
}

}  // namespace

EditOutcome apply_edit(UserLibrary& library, const LibraryEdit& edit) {
    switch (edit.kind) {
        case LibraryEdit::Kind::save: return save(library, edit);
        case LibraryEdit::Kind::remove: return remove(library, edit);
        case LibraryEdit::Kind::import: break;
    }
    EditOutcome out = outcome_of(edit);
    out.imported = import_patch_list(library, edit.list);
    return out;
}

SyncResult sync_library(LibraryFile& file, UserLibrary& library, std::span<const LibraryEdit> edits) {
    SyncResult result;
    // Taken before the stamp is compared and held until return, so another window that takes the
    // lock cannot write between the re-read and the write below.
    const LibraryLock lock(file.path, !edits.empty());
    if (!file.path.empty()) {
        if (!file.opened) {
            result.temps_removed = remove_leftover_temps(file.path);
            library.clear();
        }
        // stamp_of does not follow a link at the last step, so the links are resolved first;
        // otherwise the link's own stamp would be compared, not that of the file it names.
        if (!file.opened || stamp_of(resolve_links(file.path)) != file.seen) {
            read_user_patches(file, library);
            result.read = true;
            result.trouble = file.trouble;
            result.dropped = file.dropped;
        }
    }
    result.outcomes.reserve(edits.size());
    for (const LibraryEdit& edit : edits) result.outcomes.push_back(apply_edit(library, edit));
    // Taken from `file`, which remembers the last read, so it is reported even when this call read
    // nothing; `trouble` and `dropped` are filled only by a read.
    result.too_big = file.trouble == LibraryTrouble::too_big;
    if (edits.empty()) return result;
    // kept_as outlives a single write, so only a change in it shows that this write kept a file
    // aside. The trouble is copied first to report the state that led to it.
    const std::string kept_before = file.kept_as;
    const LibraryTrouble trouble_before = file.trouble;
    result.wrote = write_user_patches(file, library);
    if (file.kept_as != kept_before) {
        result.kept_as = file.kept_as;
        result.kept_for = trouble_before;
    }
    return result;
}

}  // namespace tessaphon
