#pragma once
// Strict JSON reading and writing over nlohmann-json.
//
// Reading: a required key must be present and of the right kind; an optional key
// may be absent or null. A JSON number is a number: 900 reads where a double is
// expected and 1.0 where an integer is; only a wrong kind (text for a number,
// 1.5 for an integer) is a type error. Enumerations read by exact case name.
// Writing refuses NaN and infinity, which JSON cannot hold.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace jh {

using Json = nlohmann::json;

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jsondetail {
[[noreturn]] void fail(std::string_view key, std::string_view expected);
}

// Reads `value` as T (bool, an integer type, float, double or std::string).
template <typename T>
T jsonAs(const Json& value, std::string_view key = {}) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) jsondetail::fail(key, "a boolean");
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) jsondetail::fail(key, "a string");
        return value.get<std::string>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) jsondetail::fail(key, "a number");
        return static_cast<T>(value.get<double>());
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                const auto u = value.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) jsondetail::fail(key, "an integer in range");
                return static_cast<T>(u);
            }
            const auto i = value.get<std::int64_t>();
            if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                jsondetail::fail(key, "an integer in range");
            return static_cast<T>(i);
        }
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // The upper bound is 2^digits itself: the type's maximum rounds up to it as a double.
            if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
                d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
                jsondetail::fail(key, "an integer");
            return static_cast<T>(d);
        }
        jsondetail::fail(key, "an integer");
    } else {
        static_assert(sizeof(T) == 0, "unsupported JSON reader type");
    }
}

// The value under `key`; throws when `object` is no object or lacks the key.
const Json& jsonRequire(const Json& object, std::string_view key);

template <typename T>
T jsonRequired(const Json& object, std::string_view key) {
    return jsonAs<T>(jsonRequire(object, key), key);
}

// Absent or null gives no value; present of the wrong kind throws.
template <typename T>
std::optional<T> jsonOptional(const Json& object, std::string_view key) {
    if (!object.is_object()) jsondetail::fail(key, "an object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return jsonAs<T>(*it, key);
}

// Reads an enumeration by its exact case name through `parse` (string_view → optional<E>).
template <typename Parse>
auto jsonEnum(const Json& value, Parse parse, std::string_view key = {}) {
    const std::string text = jsonAs<std::string>(value, key);
    auto parsed = parse(std::string_view(text));
    if (!parsed) throw JsonError("Unknown value \"" + text + "\"" + (key.empty() ? std::string() : " for \"" + std::string(key) + "\""));
    return *parsed;
}

// A number for writing; throws JsonError for NaN and infinity.
Json jsonNumber(double value, std::string_view key = {});

// Throws JsonError when any number in the tree is not finite.
void jsonCheckFinite(const Json& value);

// Serialises after checking every number is finite. Keys come out sorted.
std::string jsonDump(const Json& value, bool pretty = false);

// The deepest nesting of arrays and objects a parsed document may have. Ours stay a
// handful deep; the limit keeps the recursive writer and comparisons off the stack's end.
inline constexpr std::size_t kJsonMaxDepth = 128;

// Parses all of `text`; throws JsonError on a syntax error, on anything but white
// space after the value, on a NUL byte (which would otherwise end the input early)
// and on nesting deeper than kJsonMaxDepth. Never crashes on bad input.
Json jsonParse(std::string_view text);

}  // namespace jh
