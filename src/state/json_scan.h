// The scanning shared by the strict and the lenient JSON reader: white space, keywords,
// escapes, arrays and objects. A policy supplies what differs between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

#include "state/json_text.h"

namespace tessaphon {

// Policy members:
//   Value                      BasicJson type built
//   StringResult               what string() returns
//   kMaxDepth                  deepest nesting read (0 is the top value)
//   kValueSkipsSpace           whether value() skips leading white space
//   Keys                       collects object members: Keys(mem), add(members, key, value)
//   read_number(scan, out)     a number at pos
//   append_unit(scan, u, out)  a \u escape's code unit u (pos just after it)
//   append_raw(scan, out)      unescaped bytes at pos (not '"' or '\\')
// Reader state: the input and the current byte position. Everything the reader builds
// comes from mem, so a fixed arena keeps it off the heap.
template <class Policy>
class JsonScan {
public:
    using Value = typename Policy::Value;

    explicit JsonScan(std::string_view text,
                      std::pmr::memory_resource* mem = std::pmr::get_default_resource()) noexcept
        : text(text), mem_(mem) {}

    // One value at pos; depth 0 for the top value. nullopt on malformed input, too deep
    // nesting, or when mem runs out.
    std::optional<Value> value(std::size_t depth);
    // One string; the byte at pos must be a double quote.
    std::optional<typename Policy::StringResult> string();
    // Four hex digits of a \u escape at pos; pos moves past them on success.
    std::optional<std::uint16_t> hex4() noexcept;

    void skip_ws() noexcept {
        while (pos < text.size() && json_text::is_ws(text[pos])) ++pos;
    }
    bool at_end() const noexcept { return pos >= text.size(); }

    std::string_view text;
    std::size_t pos = 0;

private:
    using String = typename Value::String;

    bool read_value(Value& out, std::size_t depth);
    bool read_string(String& out);
    bool read_array(Value& out, std::size_t depth);
    bool read_object(Value& out, std::size_t depth);
    bool read_keyword(std::string_view word) noexcept;

    std::pmr::memory_resource* mem_;
};

template <class Policy>
std::optional<std::uint16_t> JsonScan<Policy>::hex4() noexcept {
    const std::int32_t v = json_text::read_hex4(text, pos);
    if (v < 0) return std::nullopt;
    pos += 4;
    return static_cast<std::uint16_t>(v);
}

template <class Policy>
std::optional<typename Policy::Value> JsonScan<Policy>::value(std::size_t depth) {
    try {
        Value out;
        if (!read_value(out, depth)) return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // an exhausted arena is malformed input to the caller
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

template <class Policy>
std::optional<typename Policy::StringResult> JsonScan<Policy>::string() {
    using Result = typename Policy::StringResult;
    try {
        String s(mem_);
        if (!read_string(s)) return std::nullopt;
        if constexpr (std::is_same_v<Result, String>) {
            return s;
        } else {
            return Result(std::string_view(s));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

template <class Policy>
bool JsonScan<Policy>::read_value(Value& out, std::size_t depth) {
    if (depth > Policy::kMaxDepth) return false;
    if constexpr (Policy::kValueSkipsSpace) skip_ws();
    if (at_end()) return false;
    switch (text[pos]) {
        case '"': {
            String s(mem_);
            if (!read_string(s)) return false;
            out = Value(std::move(s));
            return true;
        }
        case '[': return read_array(out, depth);
        case '{': return read_object(out, depth);
        case 't':
            if (!read_keyword("true")) return false;
            out = Value(true);
            return true;
        case 'f':
            if (!read_keyword("false")) return false;
            out = Value(false);
            return true;
        case 'n':
            if (!read_keyword("null")) return false;
            out = Value();
            return true;
        default: return Policy::read_number(*this, out);  // fails without moving on other bytes
    }
}

template <class Policy>
bool JsonScan<Policy>::read_keyword(std::string_view word) noexcept {
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}

template <class Policy>
bool JsonScan<Policy>::read_string(String& out) {
    if (at_end() || text[pos] != '"') return false;
    ++pos;
    for (;;) {
        if (at_end()) return false;
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            if (!Policy::append_raw(*this, out)) return false;
            continue;
        }
        ++pos;
        if (at_end()) return false;
        const char e = text[pos++];
        if (e != 'u') {
            const char ch = json_text::simple_escape(e);
            if (ch == 0) return false;
            out += ch;
            continue;
        }
        const auto unit = hex4();
        if (!unit || !Policy::append_unit(*this, *unit, out)) return false;
    }
}

template <class Policy>
bool JsonScan<Policy>::read_array(Value& out, std::size_t depth) {
    ++pos;  // '['
    typename Value::Array items(mem_);
    skip_ws();
    if (!at_end() && text[pos] == ']') {
        ++pos;
        out = Value(std::move(items));
        return true;
    }
    for (;;) {
        items.emplace_back();
        if (!read_value(items.back(), depth + 1)) return false;
        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            skip_ws();
            continue;
        }
        if (text[pos] != ']') return false;
        ++pos;
        out = Value(std::move(items));
        return true;
    }
}

template <class Policy>
bool JsonScan<Policy>::read_object(Value& out, std::size_t depth) {
    ++pos;  // '{'
    typename Value::Object members(mem_);
    typename Policy::Keys keys(mem_);
    skip_ws();
    if (!at_end() && text[pos] == '}') {
        ++pos;
        out = Value(std::move(members));
        return true;
    }
    for (;;) {
        skip_ws();
        String key(mem_);
        if (!read_string(key)) return false;
        skip_ws();
        if (at_end() || text[pos] != ':') return false;
        ++pos;
        skip_ws();
        Value val;
        if (!read_value(val, depth + 1)) return false;
        keys.add(members, std::move(key), std::move(val));
        skip_ws();
        if (at_end()) return false;
        if (text[pos] == ',') {
            ++pos;
            continue;
        }
        if (text[pos] != '}') return false;
        ++pos;
        out = Value(std::move(members));
        return true;
    }
}

}  // namespace tessaphon
