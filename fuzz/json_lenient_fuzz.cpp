// The lenient JSON reader (user library, pasted patch lists): valid UTF-8 within the depth limit,
// finite numbers only, and its strict text reads back to an equal tree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "json_emit.h"
#include "state/json_lenient_reader.h"

using namespace tessaphon;

namespace {

bool finite_numbers(const Jv& v) {
    if (const double* d = v.as_number()) return std::isfinite(*d);
    if (const auto* a = v.as_array()) {
        for (const Jv& item : *a)
            if (!finite_numbers(item)) return false;
    } else if (const auto* o = v.as_object()) {
        for (const auto& m : *o)
            if (!finite_numbers(m.value)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = popovers::parse_jv(text);
    if (!value) return 0;
    FUZZ_CHECK(fuzz::json_well_formed(*value, popovers::kJvMaxDepth));
    FUZZ_CHECK(finite_numbers(*value));
    std::string once;
    fuzz::emit_json(once, *value);
    const auto again = popovers::parse_jv(once);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *value);
    return 0;
}
