// Patch sources for tessaphon-render.
#include "cli/patch_source.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/cli_args.h"
#include "state/codes.h"
#include "state/graph_sync.h"
#include "state/json_reader.h"
#include "state/presets.h"
#include "state/sanitize.h"

namespace tessaphon::cli {

namespace {

// Builds the patch that the commands work on. load_patch starts from P::init(), lays the chosen
// source over it, then applies the --set edits and last the tempo. Entries from a code or a JSON
// file pass through sanitize_patch before they touch the patch. Single edits go through apply_set,
// which timed set events and the match command also use, so a value meets the same checks wherever
// it is given.
constexpr std::size_t kMaxPatchFile = 1 << 20;


// Expects entries that have been through sanitize_patch, as both callers ensure.
void apply_entries(P& patch, const PatchParams& entries) { apply_preset(patch, entries); }

}  // namespace

// Every refusal returns before the patch is written, so a failed edit leaves it as it was.
std::optional<std::string> apply_set(P& patch, std::string_view key_text, std::string_view value_text) {
    const auto key = find_key(key_text);
    if (!key) return "unknown parameter " + quoted(key_text);
    PVal value;
    if (catalogue_row(*key).kind == Kind::number) {
        double v = 0.0;
        const auto r = std::from_chars(value_text.data(), value_text.data() + value_text.size(), v);
        // The whole text must be the number: "800Hz" stops at the H and is refused.
        if (value_text.empty() || r.ec != std::errc() || r.ptr != value_text.data() + value_text.size())
            return "parameter " + quoted(key_text) + " needs a number, not " + quoted(value_text);
        value = v;
    } else {
        value = std::string(value_text);
    }
    // Wrapped as a list of one so that sanitize_patch, which works on lists, can judge it. An
    // empty result means the value was dropped, and the cleaned value is stored in place of the
    // typed one.
    const RawEntry raw[] = {{std::string(key_text), value}};
    const PatchParams clean = sanitize_patch(raw);
    if (clean.empty()) return "value " + quoted(value_text) + " is not accepted for " + quoted(key_text);
    patch.set(*key, clean.front().second);
    // Must follow the set above: these calls receive the patch but not the new value, so they can
    // only find it there.
    if (*key == Key::fb || *key == Key::algo) sync_graph(patch, *key);
    if (*key == Key::algoGraph) migrate_graph(patch, true);
    return std::nullopt;
}

std::variant<LoadedPatch, std::string> patch_from_json(std::string_view text) {
    const auto json = state::parse_json(text);
    if (!json || !json->is_object()) return std::string("not a JSON object of parameters");
    const Json* params = json->find("params");
    // Without an object under "params" the outer object itself is read as the parameters. The name
    // is taken from the outer object in both layouts.
    const Json& obj = (params != nullptr && params->is_object()) ? *params : *json;
    LoadedPatch out{P::init(), {}};
    if (const Json* name = json->find("name"); name != nullptr && name->is_string())
        out.name = std::string(*name->as_string());
    RawParams raw;
    // Only numbers and strings are carried over; members of other types, such as true or null, are
    // skipped without an error.
    for (const auto& m : *obj.as_object()) {
        if (const double* d = m.value.as_number()) raw.emplace_back(std::string(m.key), PVal(*d));
        else if (const auto* s = m.value.as_string()) raw.emplace_back(std::string(m.key), PVal(std::string(*s)));
    }
    apply_entries(out.patch, sanitize_patch(raw));
    return out;
}

std::variant<LoadedPatch, std::string> load_patch(const Options& o) {
    LoadedPatch loaded{P::init(), {}};
    switch (o.source) {
        case Source::Default: break;
        case Source::Preset: {
            const auto index = find_preset(o.source_value);
            if (!index) return "unknown preset " + quoted(o.source_value) + " (list them with: tessaphon-render presets)";
            apply_preset(loaded.patch, PRESETS[*index]);
            loaded.name = std::string(PRESETS[*index].name);
            break;
        }
        case Source::Code: {
            const auto decoded = code_to_patch(o.source_value);
            if (!decoded) return std::string("unreadable patch code");
            apply_entries(loaded.patch, sanitize_patch(decoded->entries));
            loaded.name = decoded->name;
            break;
        }
        case Source::PatchFile: {
            std::ifstream in(o.source_value, std::ios::binary);
            if (!in) return "cannot read patch file " + quoted(o.source_value);
            // One byte more than the limit is requested, so an oversized file shows itself without
            // being read whole: 1048576 bytes pass and 1048577 do not. A short read is normal
            // here, and gcount gives the true length.
            std::string text(kMaxPatchFile + 1, '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(in.gcount()));
            if (text.size() > kMaxPatchFile) return "patch file " + quoted(o.source_value) + " is larger than 1 MiB";
            auto r = patch_from_json(text);
            if (auto* err = std::get_if<std::string>(&r)) return "patch file " + quoted(o.source_value) + ": " + *err;
            loaded = std::move(std::get<LoadedPatch>(r));
            break;
        }
    }
    // Edits come after the source so that they override it, and a later edit of the same key
    // overrides an earlier one.
    for (const auto& [k, v] : o.sets)
        if (auto err = apply_set(loaded.patch, k, v)) return *err;
    // Written out as text to take the same path as --set, and placed last so that it wins over an
    // arpBpm edit. to_chars adds no terminator, hence the explicit length.
    if (o.bpm) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, *o.bpm);
        if (auto err = apply_set(loaded.patch, "arpBpm", std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))))
            return *err;
    }
    return loaded;
}

}  // namespace tessaphon::cli
