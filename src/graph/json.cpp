// The graph JSON reader: recursive descent over bytes, building the tree in the caller's memory resource.
#include "graph/json.h"

#include "state/js_number.h"

namespace tessaphon::graph::json {
namespace {

// Reads text by recursive descent, with `pos` as the one cursor all the readers share.
// value_at_depth picks a reader from the first byte that is not white space, and object and array
// call it back for their contents. On success a reader leaves `pos` just past what it consumed, so
// its caller can test the next byte straight away. A failure travels up as an empty optional, and
// the partly built tree is dropped on the way.
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_number_byte(char c) noexcept {
    return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

// Scans in text order, so for {"a":1,"a":2} the key a gives 1. The pointer refers into this tree
// and holds only while the object's member list is left unchanged.
const Value* Value::find(std::string_view key) const noexcept {
    const Object* object = as_object();
    if (object == nullptr) return nullptr;
    for (const Member& member : *object) {
        if (member.key == key) return &member.value;
    }
    return nullptr;
}

std::optional<Value> P::value() { return value_at_depth(0); }

void P::skip_space() noexcept {
    while (pos < text.size() && is_space(text[pos])) ++pos;
}

// The first message is kept; a later one cannot replace it. Returning nullopt_t lets the same call
// end both a value reader and the string reader.
std::nullopt_t P::fail(const char* what) noexcept {
    if (error == nullptr) error = what;
    return std::nullopt;
}

std::optional<Value> P::value_at_depth(std::size_t depth) {
    skip_space();
    if (pos >= text.size()) return fail("unexpected end of text");
    // The outermost value has depth 0 and each container adds one, so a value inside the 512th
    // nested container is refused, while an empty 512th container still passes.
    if (depth >= kMaxDepth) return fail("nesting too deep");
    switch (text[pos]) {
        case '{':
            ++pos;
            return object(depth + 1);
        case '[':
            ++pos;
            return array(depth + 1);
        case '"': {
            ++pos;
            auto s = string();
            if (!s) return std::nullopt;
            return Value{std::move(*s)};
        }
        case 'n': return keyword("null", Value{Null{}});
        case 't': return keyword("true", Value{true});
        case 'f': return keyword("false", Value{false});
        default: return number();
    }
}

std::optional<Value> P::keyword(std::string_view word, Value result) {
    // substr shortens at the end of the text, so "nul" compares unequal instead of reading past
    // it. Nothing after the word is looked at: "nullx" yields null here and leaves the x to the
    // caller.
    if (text.substr(pos, word.size()) != word) return fail("unknown keyword");
    pos += word.size();
    return result;
}

std::optional<Value> P::number() {
    const std::size_t start = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    while (pos < text.size() && is_number_byte(text[pos])) ++pos;
    const std::string_view run = text.substr(start, pos - start);
    if (!is_decimal_number(run)) {
        // Back to the start of the run, so that `pos` marks where the refused number begins.
        pos = start;
        return fail("not a number");
    }
    // Out-of-range runs become a signed infinity or zero.
    return Value{decimal_to_double(run)};
}

std::optional<String> P::string() {
    String out(memory);
    while (true) {
        if (pos >= text.size()) return fail("unterminated string");
        const char c = text[pos++];
        if (c == '"') return out;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos >= text.size()) return fail("unterminated string");
        const char e = text[pos++];
        switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u':
                // Code points are not decoded: the four hex digits are skipped.
                if (text.size() - pos >= 4) pos += 4;
                break;
            default: out.push_back(e); break;  // quote, backslash, slash, and any other byte itself
        }
    }
}

std::optional<Value> P::object(std::size_t depth) {
    Value result{Object(memory)};
    // Refers into `result`, so members are built in place; this holds because the variant is never
    // given another alternative.
    Object& members = std::get<Object>(result.v);
    skip_space();
    if (pos < text.size() && text[pos] == '}') {
        ++pos;
        return result;
    }
    while (true) {
        skip_space();
        if (pos >= text.size() || text[pos] != '"') return fail("expected a key");
        ++pos;
        auto key = string();
        if (!key) return std::nullopt;
        skip_space();
        if (pos >= text.size() || text[pos] != ':') return fail("expected ':'");
        ++pos;
        auto member_value = value_at_depth(depth);
        if (!member_value) return std::nullopt;
        members.push_back(Member{std::move(*key), std::move(*member_value)});
        skip_space();
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return result;
        }
        return fail("expected ',' or '}'");
    }
}

std::optional<Value> P::array(std::size_t depth) {
    Value result{Array(memory)};
    Array& items = std::get<Array>(result.v);
    skip_space();
    if (pos < text.size() && text[pos] == ']') {
        ++pos;
        return result;
    }
    while (true) {
        skip_space();
        // The empty array has already returned above, so a bracket here can only follow a comma,
        // as in [1,]. An object reports the same slip as "expected a key".
        if (pos < text.size() && text[pos] == ']') return fail("trailing comma");
        auto item = value_at_depth(depth);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
        skip_space();
        if (pos < text.size() && text[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return result;
        }
        return fail("expected ',' or ']'");
    }
}

}  // namespace tessaphon::graph::json
