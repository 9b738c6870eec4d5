// The number readers and writer: decimal text reads like the C library's correctly rounded
// strtod, script-style text never crashes, and every double's text reads back exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "check.h"
#include "state/js_number.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)js_number_from_str(text);
    if (is_decimal_number(text)) {
        const double mine = decimal_to_double(text);
        const std::string copy(text);
        const double libc = std::strtod(copy.c_str(), nullptr);
        FUZZ_CHECK(std::memcmp(&mine, &libc, sizeof mine) == 0 || (std::isnan(mine) && std::isnan(libc)));
    }
    // Any eight bytes as a double: its shortest text reads back to the same value.
    if (size >= sizeof(double)) {
        double x = 0.0;
        std::memcpy(&x, data, sizeof x);
        const std::string s = js_num_string(x);
        if (std::isfinite(x)) {
            FUZZ_CHECK(is_decimal_number(s));
            FUZZ_CHECK(decimal_to_double(s) == x);
            FUZZ_CHECK(js_number_from_str(s) == x);
        } else {
            FUZZ_CHECK(s == "null");
        }
    }
    return 0;
}
