// Strict JSON text of a parsed value (either reader's tree), for round-trip checks.
#pragma once

#include <string>

#include "state/js_number.h"
#include "state/json_text.h"
#include "state/json_value.h"
#include "state/json_writer.h"

namespace tessaphon::fuzz {

// Walks a parsed JSON tree recursively in two ways: one appends it to a string as compact text,
// the other checks its strings and depth. Both ask the value for each type in turn through
// accessors that give null on a mismatch, then recurse into array items and object members in
// stored order. The writer only appends, so a caller wanting just this tree passes an empty
// string.
template <class Tag>
void emit_json(std::string& out, const BasicJson<Tag>& v) {
    if (v.is_null()) out += "null";
    else if (const bool* b = v.as_bool()) out += *b ? "true" : "false";
    else if (const double* d = v.as_number()) js_num_string_into(out, *d);
    else if (const auto* s = v.as_string()) json_escape_into(out, *s);
    else if (const auto* a = v.as_array()) {
        out += '[';
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i > 0) out += ',';
            emit_json(out, (*a)[i]);
        }
        out += ']';
    } else if (const auto* o = v.as_object()) {
        out += '{';
        for (std::size_t i = 0; i < o->size(); ++i) {
            if (i > 0) out += ',';
            json_escape_into(out, (*o)[i].key);
            out += ':';
            emit_json(out, (*o)[i].value);
        }
        out += '}';
    }
}

// Every string and key in the tree is valid UTF-8, and nesting stays within `max_depth`.
template <class Tag>
bool json_well_formed(const BasicJson<Tag>& v, std::size_t max_depth, std::size_t depth = 1) {
    // The root is level 1 and scalars take a level too: with max_depth 2, [[]] passes, but [[1]]
    // fails because the 1 sits at depth 3.
    if (depth > max_depth) return false;
    if (const auto* s = v.as_string()) return json_text::valid_utf8(*s);
    if (const auto* a = v.as_array()) {
        for (const auto& item : *a)
            if (!json_well_formed(item, max_depth, depth + 1)) return false;
    } else if (const auto* o = v.as_object()) {
        for (const auto& m : *o)
            if (!json_text::valid_utf8(m.key) || !json_well_formed(m.value, max_depth, depth + 1)) return false;
    }
    return true;
}

}  // namespace tessaphon::fuzz
