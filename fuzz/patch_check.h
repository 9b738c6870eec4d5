// Invariants of a sanitised parameter list and of patch codes, shared by the fuzz targets.
#pragma once

#include <cmath>
#include <string>

#include "check.h"
#include "graph/graph.h"
#include "state/catalogue.h"
#include "state/codes.h"
#include "state/presets.h"
#include "state/sanitize.h"
#include "state/seq_pattern.h"

namespace tessaphon::fuzz {

// Keys once each in catalogue order, values of the key's kind and inside what it accepts.
inline void check_sanitized(const PatchParams& clean) {
    int last = -1;
    for (const auto& [key, value] : clean) {
        FUZZ_CHECK(static_cast<int>(key_index(key)) > last);
        last = static_cast<int>(key_index(key));
        const CatalogueRow& row = catalogue_row(key);
        if (row.kind == Kind::number) {
            const double* d = std::get_if<double>(&value);
            FUZZ_CHECK(d != nullptr && std::isfinite(*d));
            if (row.accept == Accept::range) FUZZ_CHECK(*d >= row.lo && *d <= row.hi);
            if (row.accept == Accept::num_choice) {
                bool listed = false;
                for (double c : row.num_choices) listed = listed || c == *d;
                FUZZ_CHECK(listed);
            }
        } else {
            const std::string* s = std::get_if<std::string>(&value);
            FUZZ_CHECK(s != nullptr);
            if (row.accept == Accept::str_choice) {
                bool listed = false;
                for (std::string_view c : row.str_choices) listed = listed || c == *s;
                FUZZ_CHECK(listed);
            }
            if (key == Key::algoGraph) FUZZ_CHECK(s->size() <= kGraphTextLimit);
            if (key == Key::seqPat) {
                P holder;
                holder.set_str(Key::seqPat, *s);
                FUZZ_CHECK(*s == seq_serialize(seq_pattern(holder)));
            }
        }
    }
}

// Sanitising its own output changes nothing.
inline void check_sanitize_stable(const PatchParams& clean) {
    RawParams raw;
    for (const auto& [key, value] : clean) raw.emplace_back(std::string(key_name(key)), value);
    FUZZ_CHECK(sanitize_patch(raw) == clean);
}

// The code of `patch` loads back to the same patch and name, and encodes to the same code.
inline void check_code_round_trip(const P& patch, std::string_view name) {
    const std::string code = patch_to_code(patch, name);
    const auto decoded = code_to_patch(code);
    FUZZ_CHECK(decoded.has_value());
    P back = P::init();
    apply_preset(back, sanitize_patch(decoded->entries));
    FUZZ_CHECK(back == patch);
    FUZZ_CHECK(patch_to_code(back, decoded->name) == code);
}

}  // namespace tessaphon::fuzz
