// The user library file as loading reads it, and pasted patch lists: every entry has a UTF-8 name
// of at most 24 characters and sanitised parameters; the library written and read again is the
// same library, and its text is stable; importing a list keeps names unique.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "patch_check.h"
#include "state/json_text.h"
#include "state/library_file.h"
#include "state/user_patches.h"

using namespace tessaphon;

namespace {

std::size_t utf8_chars(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void check_entries(const UserLibrary& library) {
    for (const UserPatch& entry : library) {
        FUZZ_CHECK(json_text::valid_utf8(entry.name));
        FUZZ_CHECK(utf8_chars(entry.name) <= kPatchNameChars);
        fuzz::check_sanitized(entry.params);
        fuzz::check_sanitize_stable(entry.params);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<UserLibrary> library = library_from_text(text);
    if (!library) return 0;
    check_entries(*library);

    // What is written reads back to the same library, and writes the same text again.
    const std::string json = patches_json(*library);
    FUZZ_CHECK(json_text::valid_utf8(json));
    const std::optional<UserLibrary> again = library_from_text(json);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *library);
    FUZZ_CHECK(patches_json(*again) == json);

    // The same text pasted into APPLY JSON: a name clash keeps both entries (the newcomer gets a
    // numbered name), so the names stay unique and every entry is the sound of one listed patch.
    const auto list = parse_patch_list(text);
    FUZZ_CHECK(list.has_value());
    UserLibrary imported;
    import_patch_list(imported, *list);
    check_entries(imported);
    std::set<std::string> names;
    for (const UserPatch& entry : imported) FUZZ_CHECK(names.insert(entry.name).second);
    FUZZ_CHECK(imported.size() <= list->size());
    for (const UserPatch& entry : imported) {
        bool listed_sound = false;
        for (const ListedPatch& listed : *list) listed_sound |= sanitize_patch(listed.params) == entry.params;
        FUZZ_CHECK(listed_sound);
    }
    return 0;
}
