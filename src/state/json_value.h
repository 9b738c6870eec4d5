// JSON values of the two readers: Json (strict state reader) and Jv (lenient reader).
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaphon {

enum class JsonType : std::uint8_t { Null, Bool, Number, String, Array, Object };

template <class Tag>
struct BasicJsonMember;

// The containers are std::pmr so a reader can build a value inside a fixed arena (for
// example a monotonic buffer on the audio thread); by default they use the heap.
template <class Tag>
class BasicJson {
public:
    using String = std::pmr::string;
    using Array = std::pmr::vector<BasicJson>;
    using Member = BasicJsonMember<Tag>;
    using Object = std::pmr::vector<Member>;  // members in text order
    using Data = std::variant<std::monostate, bool, double, String, Array, Object>;

    BasicJson() = default;  // Null
    explicit BasicJson(bool b) : data_(b) {}
    explicit BasicJson(double x) : data_(x) {}
    explicit BasicJson(String s) : data_(std::move(s)) {}
    explicit BasicJson(Array a) : data_(std::move(a)) {}
    explicit BasicJson(Object o) : data_(std::move(o)) {}

    JsonType type() const noexcept { return static_cast<JsonType>(data_.index()); }
    bool is_null() const noexcept { return type() == JsonType::Null; }
    bool is_bool() const noexcept { return type() == JsonType::Bool; }
    bool is_number() const noexcept { return type() == JsonType::Number; }
    bool is_string() const noexcept { return type() == JsonType::String; }
    bool is_array() const noexcept { return type() == JsonType::Array; }
    bool is_object() const noexcept { return type() == JsonType::Object; }

    // nullptr when the value holds another variant.
    const bool* as_bool() const noexcept { return std::get_if<bool>(&data_); }
    const double* as_number() const noexcept { return std::get_if<double>(&data_); }
    const String* as_string() const noexcept { return std::get_if<String>(&data_); }
    const Array* as_array() const noexcept { return std::get_if<Array>(&data_); }
    const Object* as_object() const noexcept { return std::get_if<Object>(&data_); }
    Array* as_array() noexcept { return std::get_if<Array>(&data_); }
    Object* as_object() noexcept { return std::get_if<Object>(&data_); }
    String* as_string() noexcept { return std::get_if<String>(&data_); }

    // The first member with this key of an object; nullptr otherwise.
    const BasicJson* find(std::string_view key) const noexcept;

    const Data& data() const noexcept { return data_; }
    Data& data() noexcept { return data_; }

    bool operator==(const BasicJson& o) const { return data_ == o.data_; }

private:
    Data data_;
};

template <class Tag>
struct BasicJsonMember {
    typename BasicJson<Tag>::String key;
    BasicJson<Tag> value;
    bool operator==(const BasicJsonMember& o) const { return key == o.key && value == o.value; }
};

template <class Tag>
const BasicJson<Tag>* BasicJson<Tag>::find(std::string_view key) const noexcept {
    if (const Object* o = as_object())
        for (const Member& m : *o)
            if (std::string_view(m.key) == key) return &m.value;
    return nullptr;
}

struct StateJsonTag {};
struct LenientJsonTag {};

// Produced by state::Jp (patch codes, step patterns).
using Json = BasicJson<StateJsonTag>;
// Produced by popovers::Jp (user library file, pasted patch lists).
using Jv = BasicJson<LenientJsonTag>;

}  // namespace tessaphon
