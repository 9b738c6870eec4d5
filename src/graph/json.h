// The routing module's own small JSON reader: lenient in a few fixed ways, used only for graph text.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaphon::graph::json {

struct Value;
struct Member;
struct Null {
    friend bool operator==(Null, Null) noexcept { return true; }
};
using String = std::pmr::string;        // one char per input byte (Latin-1), not UTF-8
using Array = std::pmr::vector<Value>;
using Object = std::pmr::vector<Member>;  // text order; duplicate keys remain

struct Value {
    std::variant<Null, bool, double, String, Array, Object> v;

    bool is_null() const noexcept { return std::holds_alternative<Null>(v); }
    const bool* as_bool() const noexcept { return std::get_if<bool>(&v); }
    const double* as_number() const noexcept { return std::get_if<double>(&v); }
    const String* as_string() const noexcept { return std::get_if<String>(&v); }
    const Array* as_array() const noexcept { return std::get_if<Array>(&v); }
    const Object* as_object() const noexcept { return std::get_if<Object>(&v); }

    // First member with this key, or null when the value is no object or lacks it.
    const Value* find(std::string_view key) const noexcept;
};

struct Member {
    String key;
    Value value;
};

// Reader state over borrowed bytes. Every container and string of the tree is
// allocated from `memory`, so a caller can parse into a fixed scratch arena.
struct P {
    // Nesting deeper than this is an error rather than a stack overflow; a
    // 600-byte graph text cannot get near it.
    static constexpr std::size_t kMaxDepth = 512;

    std::string_view text;
    std::size_t pos = 0;
    std::pmr::memory_resource* memory = std::pmr::get_default_resource();
    const char* error = nullptr;  // what went wrong at `pos`, after a failed read

    explicit P(std::string_view bytes,
               std::pmr::memory_resource* mem = std::pmr::get_default_resource()) noexcept
        : text(bytes), memory(mem) {}

    // One value starting at `pos` (leading white space skipped); bytes after it are left alone.
    std::optional<Value> value();
    // The rest of a string whose opening quote has already been consumed.
    std::optional<String> string();

private:
    std::optional<Value> value_at_depth(std::size_t depth);
    std::optional<Value> object(std::size_t depth);
    std::optional<Value> array(std::size_t depth);
    std::optional<Value> number();
    std::optional<Value> keyword(std::string_view word, Value result);
    void skip_space() noexcept;
    std::nullopt_t fail(const char* what) noexcept;
};

}  // namespace tessaphon::graph::json
