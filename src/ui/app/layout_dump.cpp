// The layout table file and the patch file for outside scripts.
#include "ui/app/layout_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "state/catalogue.h"
#include "state/file_replace.h"
#include "ui/app/app.h"

namespace tessaphon::ui {
namespace {

// Appends one printf-formatted line; lines here are a key and a few numbers, far below the buffer.
template <typename... Args>
void append_line(std::string& out, const char* format, Args... args) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, args...);
    if (n > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace

bool write_layout(const std::string& path, std::span<const Spot> spots) {
    std::string text;
    for (const Spot& s : spots)
        append_line(text, "%.*s %.0f %.0f %.0f %.0f\n", static_cast<int>(s.key.size()), s.key.data(), s.min.x, s.min.y, s.max.x,
                    s.max.y);
    return state::replace_file(path, text, state::Durability::cached);
}

bool write_layout_if_changed(const std::string& path, std::span<const Spot> spots) {
    // Table keys are static strings, so the views stay valid between frames.
    static std::vector<Spot> written;
    const bool same = std::equal(spots.begin(), spots.end(), written.begin(), written.end(), [](const Spot& a, const Spot& b) {
        return a.key == b.key && a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
    });
    if (same) return true;
    if (!write_layout(path, spots)) return false;
    written.assign(spots.begin(), spots.end());
    return true;
}

bool write_patch(const std::string& path, const P& patch) {
    std::string text;
    for (const P::Entry& e : patch) {
        const std::string_view name = key_name(e.key);
        text.append(name);
        text += ' ';
        if (e.is_string)
            text.append(e.str);
        else
            append_line(text, "%.17g", e.num);
        text += '\n';
    }
    return state::replace_file(path, text, state::Durability::cached);
}

}  // namespace tessaphon::ui
