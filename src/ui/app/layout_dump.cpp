// The layout table file.
#include "ui/app/layout_dump.h"

#include <cstdio>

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
