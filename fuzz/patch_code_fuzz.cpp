// Patch codes as pasted: decoding, the sanitising gate, loading, and the code of what loaded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "patch_check.h"
#include "state/presets.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = code_to_patch(text);
    if (!decoded) return 0;
    FUZZ_CHECK(utf8_prefix(decoded->name, kCodeNameChars) == decoded->name);
    const PatchParams clean = sanitize_patch(decoded->entries);
    fuzz::check_sanitized(clean);
    fuzz::check_sanitize_stable(clean);
    P patch = P::init();
    apply_preset(patch, clean);
    // Loading keeps the routing keys in agreement; the graph text is canonical.
    FUZZ_CHECK(graph_string(parse_graph(patch.str_(Key::algoGraph))) == patch.str_(Key::algoGraph));
    fuzz::check_code_round_trip(patch, decoded->name);
    return 0;
}
