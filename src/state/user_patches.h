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

// A JSON array of {"name": ..., "p": {...}} objects (lenient reader); elements that are
// not complete entries are skipped. Nothing when the text is not such an array.
std::optional<std::vector<ListedPatch>> parse_patch_list(std::string_view text);

// The library as compact JSON: [{"name":"Pad","p":{"mode":"both","lvl2":30}}].
std::string patches_json(std::span<const UserPatch> library);

// The whole current sound (every catalogue key the patch holds) under `name`.
UserPatch user_patch_from(const P& patch, std::string name);

// Replaces the entry with the same name in place, or appends; gives the entry's index.
std::size_t save_user_patch(UserLibrary& library, UserPatch entry);

// Sanitises every listed entry and saves it as above, in list order.
void import_patch_list(UserLibrary& library, std::span<const ListedPatch> list);

// Removes the entry at `index` (nothing when out of range); the rest keep their order.
bool delete_user_patch(UserLibrary& library, std::size_t index);

// The library file's entries sanitised, in file order.
UserLibrary library_from_list(std::span<const ListedPatch> list);

}  // namespace tessaphon
