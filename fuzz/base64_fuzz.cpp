// URL-safe Base64: every accepted text re-encodes to itself, and any bytes encode and decode back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.h"
#include "state/base64.h"

using namespace tessaphon;

// Uses the same input twice, first as candidate text, which is checked only if the decoder accepts
// it, then as raw bytes to encode.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = base64url_decode(text)) {
        FUZZ_CHECK(base64url_encode(*bytes) == text);
        // Rounds down because the text carries no padding: 2 characters give 1 byte, 3 give 2, 4
        // give 3.
        FUZZ_CHECK(bytes->size() == text.size() * 3 / 4);
    }
    const std::string encoded = base64url_encode(text);
    FUZZ_CHECK(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
               std::string::npos);
    const auto back = base64url_decode(encoded);
    FUZZ_CHECK(back.has_value() && *back == text);
    return 0;
}
