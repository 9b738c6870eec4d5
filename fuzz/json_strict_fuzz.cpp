// The strict JSON reader (patch codes, step patterns): a tree of valid UTF-8 within the depth
// limit whose strict text reads back to the same tree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "json_emit.h"
#include "state/json_reader.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto value = state::parse_json(text);
    if (!value) return 0;
    FUZZ_CHECK(fuzz::json_well_formed(*value, state::kJsonMaxDepth));
    std::string once;
    fuzz::emit_json(once, *value);
    const auto again = state::parse_json(once);
    FUZZ_CHECK(again.has_value());
    std::string twice;
    fuzz::emit_json(twice, *again);
    FUZZ_CHECK(twice == once);
    return 0;
}
