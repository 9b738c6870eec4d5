// Reading binary portable pixmaps (the window's screenshots) for pixel checks.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessaphon::testing {

struct Pixmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
    // Share of pixels that differ between two images inside a rectangle.
    double changed_share(const Pixmap& other, int x0, int y0, int x1, int y1) const {
        long changed = 0, total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++total)
                if (at(x, y) != other.at(x, y)) ++changed;
        return total == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(total);
    }
    // Mean brightness (0..255) of a rectangle.
    double mean(int x0, int y0, int x1, int y1) const {
        double sum = 0;
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n) {
                const std::uint32_t c = at(x, y);
                sum += ((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff);
            }
        return n == 0 ? 0.0 : sum / (3.0 * static_cast<double>(n));
    }
};

// "P6\n<w> <h>\n255\n" followed by the pixels; none when the file is not such a pixmap.
inline std::optional<Pixmap> read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Pixmap p;
    int maxval = 0;
    if (!(in >> magic >> p.width >> p.height >> maxval) || magic != "P6" || maxval != 255) return std::nullopt;
    in.get();
    p.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (p.rgb.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3) return std::nullopt;
    return p;
}

}  // namespace tessaphon::testing
