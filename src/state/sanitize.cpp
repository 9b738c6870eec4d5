// Catalogue checks for parameter lists from outside the program.
#include "state/sanitize.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "graph/graph.h"
#include "state/js_number.h"
#include "state/json_reader.h"
#include "state/seq_pattern.h"

namespace tessaphon {
namespace {

// Walks the catalogue rather than the input, so results come out in catalogue order and entries
// whose name matches no row are ignored. For each row the last matching entry goes to one of three
// checkers: step pattern, number or string. A checker rejects by returning an empty optional, and
// the key is then left out of the result.
constexpr double kFreeNumberLimit = 1000000.0;
static_assert(kGraphTextLimit == kMaxGraphText, "keep every text the graph reader accepts");

// The step pattern as sixteen normalised steps, or nothing when the text is not one
// JSON array (followed only by white space).
std::optional<std::string> sanitize_seq(const PVal& v) {
    const std::string text = is_str(v) ? std::get<std::string>(v) : js_num_string(std::get<double>(v));
    // The cut comes before parsing, so an array that runs past the limit loses its closing bracket
    // and the key is dropped.
    const std::optional<Json> value = state::parse_json(utf8_prefix(text, kSeqTextLimit));
    const Json::Array* items = value ? value->as_array() : nullptr;
    // A value that is no array is rejected, whereas an empty array passes and becomes sixteen
    // rests.
    if (!items) return std::nullopt;
    return seq_serialize(seq_norm_json(*items));
}

std::optional<double> sanitize_number(const CatalogueRow& row, const PVal& v) {
    const double x = is_num(v) ? std::get<double>(v) : js_number_from_str(std::get<std::string>(v));
    // Must come before the clamps: they would turn infinity into a bound and let NaN through.
    if (!std::isfinite(x)) return std::nullopt;
    switch (row.accept) {
        case Accept::range:
            return std::clamp(x, row.lo, row.hi);
        case Accept::num_choice:
            if (std::find(row.num_choices.begin(), row.num_choices.end(), x) == row.num_choices.end())
                return std::nullopt;
            return x;
        default:
            return std::clamp(x, -kFreeNumberLimit, kFreeNumberLimit);
    }
}

std::optional<std::string> sanitize_string(const CatalogueRow& row, const PVal& v) {
    // Conversion goes one way only: text "3" can fill a number row, but the number 3 is refused
    // here.
    if (!is_str(v)) return std::nullopt;
    const std::string& s = std::get<std::string>(v);
    if (row.accept == Accept::str_choice) {
        if (std::find(row.str_choices.begin(), row.str_choices.end(), s) == row.str_choices.end())
            return std::nullopt;
        return s;
    }
    // Free text (the routing graph): a longer text could not be a graph the reader accepts.
    if (s.size() > kGraphTextLimit) return std::nullopt;
    return s;
}

}  // namespace

PatchParams sanitize_patch(std::span<const RawEntry> input) {
    PatchParams out;
    for (const CatalogueRow& row : DEFAULTS) {
        const RawEntry* last = nullptr;
        for (const RawEntry& e : input)
            if (e.first == row.name) last = &e;
        if (!last) continue;
        const PVal& v = last->second;
        // Tested before the row's kind, so the pattern is rewritten in normal form instead of
        // being copied as plain text.
        if (row.key == Key::seqPat) {
            if (auto text = sanitize_seq(v)) out.emplace_back(row.key, std::move(*text));
        } else if (row.kind == Kind::number) {
            if (auto x = sanitize_number(row, v)) out.emplace_back(row.key, *x);
        } else if (auto s = sanitize_string(row, v)) {
            out.emplace_back(row.key, std::move(*s));
        }
    }
    return out;
}

}  // namespace tessaphon
