// Patch code writer and reader.
#include "state/codes.h"

#include "state/base64.h"
#include "state/graph_sync.h"
#include "state/js_number.h"
#include "state/json_reader.h"
#include "state/json_text.h"
#include "state/json_writer.h"
#include "state/utf8.h"

namespace tessaphon {
namespace {

// A number equals its default only as doubles (NaN never does); a string only byte
// for byte; a value of the other kind always differs.
bool differs_from_default(const P::Entry& e) {
    const CatalogueRow& row = catalogue_row(e.key);
    if (row.kind == Kind::number) return e.is_string || !(e.num == row.num_default);
    return !e.is_string || e.str != row.str_default;
}

// A code without algoGraph loads the classic graph of its algo and fb, so the routing is
// written whenever that rebuild would differ from it, even when it is the default text
// (STACK picked while algo still says 3, or a code whose graph text was unreadable).
// Otherwise the old rule holds, which keeps the
// codes of presets and unedited patches as they always were.
bool written(const P& patch, const P::Entry& e) {
    if (differs_from_default(e)) return true;
    return e.key == Key::algoGraph && e.str != classic_graph_text(patch);
}

}  // namespace

std::string patch_code_json(const P& patch, std::string_view name) {
    std::string out = "{";
    bool any = false;
    for (const P::Entry& e : patch) {
        if (!written(patch, e)) continue;
        if (any) out += ',';
        any = true;
        json_escape_into(out, key_name(e.key));
        out += ':';
        if (e.is_string)
            json_escape_into(out, e.str);
        else
            out += js_num_string(e.num);
    }
    if (any) out += ',';
    json_escape_into(out, "name");
    out += ':';
    // Names typed elsewhere (a command line, an old file) may not be UTF-8: the code must still load.
    const std::string clean = utf8_scrub(name.empty() ? std::string_view("Custom patch") : name);
    json_escape_into(out, utf8_prefix(clean, kCodeNameChars));
    out += '}';
    return out;
}

RawParams code_sound_entries(const DecodedCode& code) {
    RawParams out;
    out.reserve(code.entries.size() + 4);
    for (const Key k : {Key::dlySync, Key::lfo1Sync, Key::lfo2Sync, Key::arpBpm}) {
        const CatalogueRow& row = catalogue_row(k);
        out.emplace_back(std::string(key_name(k)),
                         row.kind == Kind::number ? PVal(row.num_default) : PVal(std::string(row.str_default)));
    }
    out.insert(out.end(), code.entries.begin(), code.entries.end());  // later entries win
    return out;
}

std::string patch_to_code(const P& patch, std::string_view name) {
    return base64url_encode(patch_code_json(patch, name));
}

std::optional<DecodedCode> code_to_patch(std::string_view text) {
    text = trim_unicode_space(text);
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.starts_with("p=")) text.remove_prefix(2);

    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
        cleaned += c == '+' ? '-' : c == '/' ? '_' : c;
    }
    while (!cleaned.empty() && cleaned.back() == '=') cleaned.pop_back();

    const std::optional<std::string> bytes = base64url_decode(cleaned);
    if (!bytes || !json_text::valid_utf8(*bytes)) return std::nullopt;

    const std::optional<Json> value = state::parse_json(*bytes);
    const Json::Object* members = value ? value->as_object() : nullptr;
    if (!members) return std::nullopt;

    // The reader has merged duplicate keys: the last value sits at the first position.
    DecodedCode out;
    for (const Json::Member& m : *members) {
        if (m.key == "name") {
            if (const Json::String* s = m.value.as_string()) out.name = std::string(utf8_prefix(*s, kCodeNameChars));
        } else if (const double* x = m.value.as_number()) {
            out.entries.emplace_back(std::string(m.key), PVal(*x));
        } else if (const Json::String* s = m.value.as_string()) {
            out.entries.emplace_back(std::string(m.key), PVal(std::string(*s)));
        }
    }
    return out;
}

}  // namespace tessaphon
