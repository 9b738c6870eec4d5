// Settings file and the parsing rules of the three stored values.
#include "ui/app/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "state/file_replace.h"
#include "state/json_reader.h"
#include "state/json_writer.h"
#include "state/utf8.h"
#include "ui/panels/control_table.h"

namespace tessaphon::ui {

namespace fs = std::filesystem;

fs::path config_dir() {
    // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead, so this variable cannot
    // make the folder depend on the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return fs::path(xdg) / "tessaphon";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return fs::path(home) / ".config" / "tessaphon";
    return {};
}

fs::path settings_path() {
    const fs::path dir = config_dir();
    // An empty folder must stay an empty path: joined with the file name it would point into the
    // working directory. load_settings and save_settings both test for it.
    return dir.empty() ? fs::path{} : dir / "settings.json";
}

SettingsStore parse_settings(std::string_view text) {
    SettingsStore store;
    const auto json = state::parse_json(text);
    if (!json) return store;
    if (const auto* members = json->as_object())
        for (const auto& m : *members)
            if (const auto* s = m.value.as_string()) store.insert_or_assign(std::string(m.key), std::string(*s));
    return store;
}

std::string settings_json(const SettingsStore& store) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : store) {
        // The separator goes before each member, so no comma trails the last one; an empty store
        // comes out as "{}".
        out += first ? "\n  " : ",\n  ";
        first = false;
        json_str_into(out, k);
        out += ": ";
        json_str_into(out, v);
    }
    out += first ? "}\n" : "\n}\n";
    return out;
}

SettingsStore load_settings(const fs::path& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream buf;
    buf << in.rdbuf();
    return parse_settings(buf.str());
}

bool save_settings(const fs::path& path, const SettingsStore& store) {
    if (path.empty()) return false;
    std::error_code ec;
    // The folder has to exist before the replacement file is written into it. Passing ec keeps a
    // failure from throwing; the result reported is that of replace_file alone.
    fs::create_directories(path.parent_path(), ec);
    return state::replace_file(path.string(), settings_json(store), state::Durability::flushed);
}

std::optional<std::string_view> lookup(const SettingsStore& store, std::string_view key) {
    const auto it = store.find(key);
    if (it == store.end()) return std::nullopt;
    // The view points into the store, so it lasts only until that entry is assigned again or
    // erased.
    return std::string_view(it->second);
}

namespace {

std::optional<std::string> continuous_key(std::string_view key) {
    if (knob_spec_ext(key) == nullptr) return std::nullopt;
    return std::string(key);
}

}  // namespace

XyAxes default_xy_axes() { return {continuous_key("cutoff"), continuous_key("drive")}; }

// Defaults apply only when nothing was stored. Once there is a text, a side that names no
// continuous control stays unset instead of falling back. The first bar splits, and a text without
// one sets X alone.
XyAxes parse_xy(std::optional<std::string_view> stored) {
    if (!stored) return default_xy_axes();
    const auto bar = stored->find('|');
    if (bar == std::string_view::npos) return {continuous_key(*stored), std::nullopt};
    return {continuous_key(stored->substr(0, bar)), continuous_key(stored->substr(bar + 1))};
}

// The bar is written even when a side is unset, so "cutoff|" reads back as X only.
std::string format_xy(const XyAxes& axes) { return axes.x.value_or("") + "|" + axes.y.value_or(""); }

CcMap parse_cc(std::optional<std::string_view> stored) {
    CcMap map;
    if (!stored) return map;
    std::string_view rest = *stored;
    while (true) {
        const auto comma = rest.find(',');
        // Without a comma, find gives npos and substr takes all that remains, so the last item
        // needs no special case.
        const std::string_view item = rest.substr(0, comma);
        const auto eq = item.find('=');
        // Both sides of '=' need at least one character; a malformed item is skipped and the rest
        // are still read.
        if (eq != std::string_view::npos && eq > 0 && eq + 1 < item.size()) {
            std::string_view num = trim_unicode_space(item.substr(0, eq));
            const std::string_view key = item.substr(eq + 1);
            if (!num.empty() && num.front() == '+') num.remove_prefix(1);
            unsigned value = 0;
            bool digits = !num.empty();
            for (char c : num) {
                // The limit is tested before the next digit is added, so value never exceeds 2559
                // and a long run of digits cannot overflow: "12345" reaches 1234 and is then
                // rejected.
                if (c < '0' || c > '9' || value > 255) digits = false;
                else value = value * 10 + static_cast<unsigned>(c - '0');
            }
            // In MIDI, 64 and 66 are the sustain and sostenuto pedals and 120 upwards are channel
            // mode messages, so none of these can be bound. The limit also makes the cast to 8
            // bits lossless. When a controller is listed twice, the later item wins.
            if (digits && value < 120 && value != 64 && value != 66 && knob_spec_ext(key) != nullptr)
                map.insert_or_assign(static_cast<std::uint8_t>(value), std::string(key));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return map;
}

std::string format_cc(const CcMap& map) {
    std::string out;
    for (const auto& [cc, key] : map) {
        if (!out.empty()) out += ',';
        // to_string widens the controller to an integer, giving digits such as "7=cutoff" rather
        // than a raw character.
        out += std::to_string(cc) + "=" + key;
    }
    return out;
}

}  // namespace tessaphon::ui
