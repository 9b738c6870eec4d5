// Shared by the patch-state tests (codes, presets, sanitising).
#pragma once

#include <ostream>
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

}  // namespace tessaphon::test
