// The layout table file.
#include "ui/app/layout_dump.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "state/catalogue.h"
#include "ui/app/app.h"

namespace tessaphon::ui {

bool write_layout(const std::string& path, std::span<const Spot> spots) {
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    for (const Spot& s : spots)
        std::fprintf(f, "%.*s %.0f %.0f %.0f %.0f\n", static_cast<int>(s.key.size()), s.key.data(), s.min.x, s.min.y,
                     s.max.x, s.max.y);
    const bool ok = std::fclose(f) == 0;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace tessaphon::ui

namespace tessaphon::ui {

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

}  // namespace tessaphon::ui

namespace tessaphon::ui {

bool write_patch(const std::string& path, const P& patch) {
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    for (const P::Entry& e : patch) {
        const std::string_view name = key_name(e.key);
        if (e.is_string)
            std::fprintf(f, "%.*s %.*s\n", static_cast<int>(name.size()), name.data(), static_cast<int>(e.str.size()), e.str.data());
        else
            std::fprintf(f, "%.*s %.17g\n", static_cast<int>(name.size()), name.data(), e.num);
    }
    const bool ok = std::fclose(f) == 0;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace tessaphon::ui
