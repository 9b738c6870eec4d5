// Patch list reading and writing, and the library edits.
#include "state/user_patches.h"

#include "state/js_number.h"
#include "state/json_lenient_reader.h"
#include "state/json_writer.h"
#include "state/utf8.h"

namespace tessaphon {

std::optional<std::vector<ListedPatch>> parse_patch_list(std::string_view text) {
    const std::optional<Jv> value = popovers::parse_jv(text);
    const Jv::Array* items = value ? value->as_array() : nullptr;
    if (!items) return std::nullopt;

    std::vector<ListedPatch> out;
    for (const Jv& item : *items) {
        const Jv::Object* members = item.as_object();
        if (!members) continue;
        std::optional<std::string> name;
        std::optional<RawParams> params;
        for (const Jv::Member& m : *members) {
            if (m.key == "name") {
                if (const Jv::String* s = m.value.as_string()) name = std::string(utf8_prefix(*s, kPatchNameChars));
            } else if (m.key == "p") {
                const Jv::Object* p = m.value.as_object();
                if (!p) continue;
                RawParams raw;
                for (const Jv::Member& pm : *p) {
                    if (const double* x = pm.value.as_number())
                        raw.emplace_back(std::string(pm.key), PVal(*x));
                    else if (const Jv::String* s = pm.value.as_string())
                        raw.emplace_back(std::string(pm.key), PVal(std::string(*s)));
                }
                params = std::move(raw);
            }
        }
        if (name && params) out.push_back(ListedPatch{std::move(*name), std::move(*params)});
    }
    return out;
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

UserPatch user_patch_from(const P& patch, std::string name) {
    UserPatch entry{std::move(name), {}};
    entry.params.reserve(patch.size());
    for (const P::Entry& e : patch) entry.params.emplace_back(e.key, e.value());
    return entry;
}

std::size_t save_user_patch(UserLibrary& library, UserPatch entry) {
    for (std::size_t i = 0; i < library.size(); ++i)
        if (library[i].name == entry.name) {
            library[i] = std::move(entry);
            return i;
        }
    library.push_back(std::move(entry));
    return library.size() - 1;
}

void import_patch_list(UserLibrary& library, std::span<const ListedPatch> list) {
    for (const ListedPatch& listed : list) save_user_patch(library, UserPatch{listed.name, sanitize_patch(listed.params)});
}

bool delete_user_patch(UserLibrary& library, std::size_t index) {
    if (index >= library.size()) return false;
    library.erase(library.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

UserLibrary library_from_list(std::span<const ListedPatch> list) {
    UserLibrary out;
    out.reserve(list.size());
    for (const ListedPatch& listed : list) out.push_back(UserPatch{listed.name, sanitize_patch(listed.params)});
    return out;
}

}  // namespace tessaphon
