// Step pattern normalisation, text form and reading.
#include "state/seq_pattern.h"

#include <cmath>

#include "state/js_number.h"
#include "state/json_reader.h"

namespace tessaphon {
namespace {

// Script truthiness of a JSON value.
bool truthy(const Json& v) {
    if (v.is_null()) return false;
    if (const bool* b = v.as_bool()) return *b;
    // Negative zero compares equal to 0.0, so it is false as well.
    if (const double* x = v.as_number()) return !(*x == 0.0 || std::isnan(*x));
    // Only the length counts: the text "0" is true, so a gate given as "0" sounds.
    if (const Json::String* s = v.as_string()) return !s->empty();
    return true;  // arrays and objects, even empty ones
}

// Script-style numeric conversion of "n"; NaN where a script gives NaN.
double note_value(const Json& v) {
    if (v.is_null()) return 0.0;
    if (const bool* b = v.as_bool()) return *b ? 1.0 : 0.0;
    if (const double* x = v.as_number()) return *x;
    if (const Json::String* s = v.as_string()) return js_number_from_str(*s);
    if (const Json::Array* a = v.as_array()) return a->empty() ? 0.0 : std::nan("");
    return std::nan("");
}

// NaN has to be caught first, because it fails both range tests and would reach the cast, which is
// undefined for it. Clamping happens on the double, so infinities and huge values are cut to -24
// or 24 before narrowing.
std::int8_t note_from(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::floor(v + 0.5);  // halves up: 0.5 -> 1, -0.5 -> 0
    if (r < -24.0) return -24;
    if (r > 24.0) return 24;
    return static_cast<std::int8_t>(r);
}

// Booleans, null and containers give 1, and so does any number other than 2; 3 is not clamped down
// to 2.
std::uint8_t ratchet_from(const Json& v) {
    if (const double* x = v.as_number()) return *x == 2.0 ? 2 : 1;
    if (const Json::String* s = v.as_string()) return js_number_from_str(*s) == 2.0 ? 2 : 1;
    return 1;
}

// Last member with this key, or null.
const Json* last_member(const Json& obj, std::string_view key) {
    const Json* found = nullptr;
    // Dereferences the object pointer unchecked, so the caller must pass an object; step_from
    // returns early for anything else. With {"n":1,"n":5} the later 5 is found.
    for (const Json::Member& m : *obj.as_object())
        if (m.key == key) found = &m.value;
    return found;
}

SeqStep step_from(const Json& item) {
    const Json::Object* members = item.as_object();
    if (!members || members->empty()) return SeqStep{};
    SeqStep s;
    const Json* n = last_member(item, "n");
    // A missing "n" is passed on as NaN, which note_from turns into the root, 0.
    s.note = note_from(n ? note_value(*n) : std::nan(""));
    const Json* g = last_member(item, "g");
    const Json* a = last_member(item, "a");
    const Json* sl = last_member(item, "s");
    // A missing flag is off, so {"n":5} is a rest that still keeps its note 5.
    s.gate = g && truthy(*g);
    s.accent = a && truthy(*a);
    s.slide = sl && truthy(*sl);
    const Json* r = last_member(item, "r");
    s.ratchet = r ? ratchet_from(*r) : 1;
    return s;
}

// Cursor over canonical text; every method fails without side effects on mismatch.
struct Scan {
    std::string_view t;
    std::size_t i = 0;
    bool lit(std::string_view s) noexcept {
        // The cursor moves only over characters already matched, so it never exceeds the text size
        // and substr cannot throw inside this noexcept function. A tail shorter than the literal
        // simply compares unequal.
        if (t.substr(i, s.size()) != s) return false;
        i += s.size();
        return true;
    }
    bool digit_in(char lo, char hi, int& out) noexcept {
        if (i >= t.size() || t[i] < lo || t[i] > hi) return false;
        out = t[i++] - '0';
        return true;
    }
    // -24..24 written as seq_serialize does: no "-0", no leading zeros.
    bool note(std::int8_t& out) noexcept {
        const bool neg = i < t.size() && t[i] == '-';
        if (neg) ++i;
        int v = 0;
        if (!digit_in('0', '9', v)) return false;
        int d = 0;
        // A second digit is taken only after a non-zero first one: "24" gives 2 * 10 + 4, while
        // "07" stops after the 0 and the caller's next literal fails on the 7.
        if (v != 0 && digit_in('0', '9', d)) v = v * 10 + d;
        if (v > 24 || (neg && v == 0)) return false;
        out = static_cast<std::int8_t>(neg ? -v : v);
        return true;
    }
};

}  // namespace

SeqPattern seq_norm_json(std::span<const Json> items) {
    SeqPattern out{};
    // Items after the sixteenth are ignored, and a shorter list leaves the remaining steps at
    // their default, a rest.
    for (std::size_t i = 0; i < kSeqSteps && i < items.size(); ++i) out[i] = step_from(items[i]);
    return out;
}

void seq_serialize_into(std::string& out, const SeqPattern& steps) {
    out.clear();
    out += '[';
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SeqStep& s = steps[i];
        if (i) out += ',';
        out += "{\"n\":";
        out += std::to_string(static_cast<int>(s.note));
        out += ",\"g\":";
        out += s.gate ? '1' : '0';
        out += ",\"a\":";
        out += s.accent ? '1' : '0';
        out += ",\"s\":";
        out += s.slide ? '1' : '0';
        out += ",\"r\":";
        // Any ratchet other than 2 is written as 1, which keeps the text within what
        // seq_parse_canonical accepts.
        out += s.ratchet == 2 ? '2' : '1';
        out += '}';
    }
    out += ']';
}

std::string seq_serialize(const SeqPattern& steps) {
    std::string out;
    // A step with a note such as -24 takes 33 characters, plus one for its comma.
    out.reserve(16 * 34);
    seq_serialize_into(out, steps);
    return out;
}

bool seq_parse_canonical(std::string_view text, SeqPattern& out) noexcept {
    Scan sc{text};
    // Steps are gathered in a local pattern and copied to the output only after the whole text has
    // matched, so a failure halfway leaves the caller's pattern as it was.
    SeqPattern p{};
    if (!sc.lit("[")) return false;
    for (std::size_t i = 0; i < kSeqSteps; ++i) {
        int g = 0, a = 0, s = 0, r = 1;
        if (i && !sc.lit(",")) return false;
        if (!sc.lit("{\"n\":") || !sc.note(p[i].note)) return false;
        if (!sc.lit(",\"g\":") || !sc.digit_in('0', '1', g)) return false;
        if (!sc.lit(",\"a\":") || !sc.digit_in('0', '1', a)) return false;
        if (!sc.lit(",\"s\":") || !sc.digit_in('0', '1', s)) return false;
        if (!sc.lit(",\"r\":") || !sc.digit_in('1', '2', r) || !sc.lit("}")) return false;
        p[i].gate = g;
        p[i].accent = a;
        p[i].slide = s;
        p[i].ratchet = static_cast<std::uint8_t>(r);
    }
    // The cursor must stand exactly at the end, so a seventeenth step or even one trailing space
    // makes the result false.
    if (!sc.lit("]") || sc.i != text.size()) return false;
    out = p;
    return true;
}

SeqPattern seq_pattern(const P& patch) {
    const std::string& text = patch.str_(Key::seqPat);
    SeqPattern out{};
    if (seq_parse_canonical(text, out)) return out;
    // Reached for arrays with white space, another member order or fewer than sixteen steps; this
    // path allocates.
    const std::optional<Json> value = state::parse_json(text);
    const Json::Array* items = value ? value->as_array() : nullptr;
    return items ? seq_norm_json(*items) : kRestPattern;
}

}  // namespace tessaphon
