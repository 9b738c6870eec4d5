// The user's patch library in memory: entries, the JSON list form shared by the library
// file, EXPORT and APPLY JSON, and the edits that keep names unique.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "state/catalogue.h"
#include "state/sanitize.h"

namespace tessaphon {

inline constexpr std::size_t kPatchNameChars = 24;  // names made by the program are cut to this

struct UserPatch {
    std::string name;    // display name and identity (byte for byte)
    PatchParams params;  // catalogue keys in stored order
    bool operator==(const UserPatch&) const = default;
};

using UserLibrary = std::vector<UserPatch>;

// One entry of a patch list as read: name cut to 24 characters, raw parameters.
struct ListedPatch {
    std::string name;
    RawParams params;
};

// A JSON array of {"name": ..., "p": {...}} objects (lenient reader), read as the library file
// is: a byte order mark is skipped and a number beyond the double range costs only its value.
// Elements that are not complete entries are skipped. Nothing when the text is not such an array.
std::optional<std::vector<ListedPatch>> parse_patch_list(std::string_view text);

// The library file's reading of its text: as parse_patch_list, but a number beyond the double
// range reads as an infinity (which sanitising then drops) rather than failing the whole text,
// and the elements skipped as incomplete are counted.
struct PatchListRead {
    std::vector<ListedPatch> entries;
    std::size_t skipped = 0;
};
std::optional<PatchListRead> read_library_list(std::string_view text);

// The library as compact JSON: [{"name":"Pad","p":{"mode":"both","lvl2":30}}].
std::string patches_json(std::span<const UserPatch> library);

// The whole current sound (every catalogue key the patch holds) under `name`.
UserPatch user_patch_from(const P& patch, std::string name);

// Replaces the entry with the same name in place, or appends; gives the entry's index.
std::size_t save_user_patch(UserLibrary& library, UserPatch entry);

// Sanitises every listed entry and appends it, in list order. An entry whose name is taken is
// kept under a numbered name (free_name) unless it is the very same sound under that name,
// which is already there and is not added twice.
struct ImportCount {
    std::size_t added = 0;    // entries appended, renamed ones included
    std::size_t renamed = 0;  // of those, kept under a numbered name
    std::size_t already = 0;  // identical entries already in the library
    std::string example;      // the first numbered name given, if any
};
ImportCount import_patch_list(UserLibrary& library, std::span<const ListedPatch> list);

// The index of the first entry named `name`.
std::optional<std::size_t> find_user_patch(const UserLibrary& library, std::string_view name);
// True when both hold the same values for the same keys, whatever their order.
bool same_sound(const PatchParams& a, const PatchParams& b);
// A name no entry uses: `name` itself, else "name (2)", "name (3)", ..., the name cut so the
// whole stays within 24 characters.
std::string free_name(const UserLibrary& library, std::string_view name);
// The name a blank SAVE gets: "Patch N" with the smallest N past the entry count that no
// entry uses (so "Patch 4" for three entries, unless a "Patch 4" is still there).
std::string next_patch_name(const UserLibrary& library);

// Removes the entry at `index` (nothing when out of range); the rest keep their order.
bool delete_user_patch(UserLibrary& library, std::size_t index);

// The library file's entries sanitised, in file order.
UserLibrary library_from_list(std::span<const ListedPatch> list);

}  // namespace tessaphon
