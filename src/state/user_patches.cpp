// Patch list reading and writing, and the library edits.
#include "state/user_patches.h"

#include <algorithm>
#include <unordered_set>

#include "state/js_number.h"
#include "state/json_lenient_reader.h"
#include "state/json_writer.h"
#include "state/utf8.h"

namespace tessaphon {

namespace {

// One element of a patch list; nothing when it is not a complete entry.
std::optional<ListedPatch> listed_patch(const Jv& item) {
    // Anything but an object, such as a stray number or string in the list, is an incomplete
    // entry.
    const Jv::Object* members = item.as_object();
    if (!members) return std::nullopt;
    // Separate optionals tell a missing member from an empty one: an element with the name "" and
    // an empty "p" object is still complete and is kept.
    std::optional<std::string> name;
    std::optional<RawParams> params;
    for (const Jv::Member& m : *members) {
        if (m.key == "name") {
            // A "name" that is not a string changes nothing, and when the key repeats, the last
            // string wins. Cutting here means later name comparisons see the shortened form.
            if (const Jv::String* s = m.value.as_string()) name = std::string(utf8_prefix(*s, kPatchNameChars));
        } else if (m.key == "p") {
            const Jv::Object* p = m.value.as_object();
            if (!p) continue;
            RawParams raw;
            // Values that are neither numbers nor strings (booleans, null, nested lists) are
            // dropped one by one without costing the entry. Repeated keys are passed on as they
            // come.
            for (const Jv::Member& pm : *p) {
                if (const double* x = pm.value.as_number())
                    raw.emplace_back(std::string(pm.key), PVal(*x));
                else if (const Jv::String* s = pm.value.as_string())
                    raw.emplace_back(std::string(pm.key), PVal(std::string(*s)));
            }
            // Assigned whole, so a second "p" object replaces the first instead of merging with
            // it.
            params = std::move(raw);
        }
    }
    if (!name || !params) return std::nullopt;
    return ListedPatch{std::move(*name), std::move(*params)};
}

std::optional<PatchListRead> list_of(const std::optional<Jv>& value) {
    // A failed parse and a top-level value that is not an array both end as a null pointer here.
    // An empty array is a valid list with no entries.
    const Jv::Array* items = value ? value->as_array() : nullptr;
    if (!items) return std::nullopt;
    PatchListRead out;
    out.entries.reserve(items->size());
    for (const Jv& item : *items) {
        if (auto entry = listed_patch(item))
            out.entries.push_back(std::move(*entry));
        else
            ++out.skipped;
    }
    return out;
}

// "name (n)" within 24 characters: the name gives way to the suffix.
std::string numbered(std::string_view name, std::size_t n) {
    // The suffix is plain ASCII, so its byte count is its character count. For n = 2 it takes 4
    // characters and leaves 20 for the name; for n = 10 it takes 5 and leaves 19.
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::size_t room = kPatchNameChars > suffix.size() ? kPatchNameChars - suffix.size() : 0;
    return std::string(utf8_prefix(name, room)) + suffix;
}

}  // namespace

std::optional<std::vector<ListedPatch>> parse_patch_list(std::string_view text) {
    // Stripped here because read_library_list hands its text to the parser unchanged.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte order mark some editors add
    auto list = read_library_list(text);
    if (!list) return std::nullopt;
    // The skipped count is dropped; callers that need it use read_library_list directly.
    return std::move(list->entries);
}

std::optional<PatchListRead> read_library_list(std::string_view text) {
    return list_of(popovers::parse_jv_keeping_infinities(text));
}

std::string patches_json(std::span<const UserPatch> library) {
    std::string out = "[";
    for (std::size_t i = 0; i < library.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"name\":";
        json_str_into(out, library[i].name);
        out += ",\"p\":{";
        bool first = true;
        for (const auto& [key, value] : library[i].params) {
            if (!first) out += ',';
            first = false;
            json_str_into(out, key_name(key));
            out += ':';
            // The value must hold a double or a string, since std::get throws on any other
            // alternative.
            if (const double* x = std::get_if<double>(&value))
                out += js_library_num_string(*x);
            else
                json_str_into(out, std::get<std::string>(value));
        }
        out += "}}";
    }
    out += ']';
    return out;
}

// The name is taken as given, neither cut nor checked against a library.
UserPatch user_patch_from(const P& patch, std::string name) {
    UserPatch entry{std::move(name), {}};
    entry.params.reserve(patch.size());
    for (const P::Entry& e : patch) entry.params.emplace_back(e.key, e.value());
    return entry;
}

std::size_t save_user_patch(UserLibrary& library, UserPatch entry) {
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == entry.name) {
            // Replacing in place leaves the position of every entry unchanged, so indices held
            // elsewhere stay valid.
            library[i] = std::move(entry);
            return i;
        }
    library.push_back(std::move(entry));
    return library.size() - 1;
}

ImportCount import_patch_list(UserLibrary& library, std::span<const ListedPatch> list) {
    ImportCount count;
    // Mirrors the names in the library during the whole loop, so each addition must go into both.
    // It owns copies because push_back may move the library's strings.
    std::unordered_set<std::string> names;
    for (const UserPatch& entry : library) names.insert(entry.name);
    for (const ListedPatch& listed : list) {
        // Sanitised before the comparison, so what is compared is exactly what would be stored.
        UserPatch entry{listed.name, sanitize_patch(listed.params)};
        if (names.contains(entry.name)) {
            // Looks at every entry of that name, including those added earlier in this call: a
            // list holding the same new patch twice adds one and counts one as already there.
            const bool same = std::any_of(library.begin(), library.end(), [&entry](const UserPatch& e) {
                return e.name == entry.name && same_sound(e.params, entry.params);
            });
            if (same) {
                ++count.already;
                continue;
            }
            // Each try starts from the listed name, not the last candidate, so "Pad" gives "Pad
            // (2)" and then "Pad (3)", never "Pad (2) (3)".
            for (std::size_t n = 2;; ++n) {
                std::string name = numbered(listed.name, n);
                if (names.contains(name)) continue;
                entry.name = std::move(name);
                break;
            }
            // The post-increment tests the count before this rename, so only the first one sets
            // the example.
            if (count.renamed++ == 0) count.example = entry.name;
        }
        names.insert(entry.name);
        library.push_back(std::move(entry));
        ++count.added;
    }
    return count;
}

std::optional<std::size_t> find_user_patch(const UserLibrary& library, std::string_view name) {
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == name) return i;
    return std::nullopt;
}

bool same_sound(const PatchParams& a, const PatchParams& b) {
    if (a.size() != b.size()) return false;
    // Settles the common case of equal order without copying.
    if (a == b) return true;
    // Sorted copies leave the caller's stored order alone. Sorting by key gives one definite order
    // as long as no key repeats within a list.
    PatchParams x(a), y(b);
    const auto by_key = [](const auto& l, const auto& r) { return l.first < r.first; };
    std::sort(x.begin(), x.end(), by_key);
    std::sort(y.begin(), y.end(), by_key);
    return x == y;
}

std::string free_name(const UserLibrary& library, std::string_view name) {
    if (!find_user_patch(library, name)) return std::string(name);
    for (std::size_t n = 2;; ++n) {
        std::string candidate = numbered(name, n);
        if (!find_user_patch(library, candidate)) return candidate;
    }
}

std::string next_patch_name(const UserLibrary& library) {
    // The views point into the library's own strings, which do not change during this call.
    std::unordered_set<std::string_view> names;
    for (const UserPatch& entry : library) names.insert(entry.name);
    // Ends after at most size + 1 tries, because the library cannot hold more names than entries.
    for (std::size_t n = library.size() + 1;; ++n) {
        std::string name = "Patch " + std::to_string(n);
        if (!names.contains(name)) return name;
    }
}

bool delete_user_patch(UserLibrary& library, std::size_t index) {
    if (index >= library.size()) return false;
    // Entries after this one move down by one, so indices past it must be looked up again.
    library.erase(library.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

UserLibrary library_from_list(std::span<const ListedPatch> list) {
    UserLibrary out;
    out.reserve(list.size());
    // Names are kept as listed, even repeated ones; the renaming of import_patch_list does not
    // happen here.
    for (const ListedPatch& listed : list) out.push_back(UserPatch{listed.name, sanitize_patch(listed.params)});
    return out;
}

}  // namespace tessaphon
