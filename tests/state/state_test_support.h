// Shared by the patch-state tests (codes, presets, sanitising, the library files).
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace tessaphon::test {

// Failure messages name the case instead of dumping its bytes. Bring it into the
// namespace of the case types with `using test::PrintTo;` so the test printer finds it.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

using S = std::string;

inline S read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes `text` as the whole file, making its folder first.
inline void write_file(const std::filesystem::path& p, const S& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace tessaphon::test
