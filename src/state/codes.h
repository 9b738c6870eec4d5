// Patch codes: one line of URL-safe Base64 carrying the non-default keys of a patch and its name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/catalogue.h"
#include "state/sanitize.h"

namespace tessaphon {

inline constexpr std::size_t kCodeNameChars = 24;  // names are cut to this many characters

// The code of `patch`: every present key whose value differs from its default, in
// catalogue order, then the name ("Custom patch" when empty, cut to 24 characters).
std::string patch_to_code(const P& patch, std::string_view name);

struct DecodedCode {
    std::string name;   // empty when the code had none
    RawParams entries;  // raw: pass through sanitize_patch before use
};

// Accepts the code as pasted: surrounding white space, a leading "#" and "p=", line
// breaks inside, the standard Base64 alphabet and padding. Nothing on any fault.
std::optional<DecodedCode> code_to_patch(std::string_view text);

// The JSON object a code carries (exposed for tests and the renderer's code tool).
// The entries a pasted code loads: the code's own, after the defaults of the keys that
// shape its sound but that a load would otherwise keep from the receiver (the three sync
// switches and the tempo they follow), so the paste sounds as the copy did.
RawParams code_sound_entries(const DecodedCode& code);

std::string patch_code_json(const P& patch, std::string_view name);

}  // namespace tessaphon
