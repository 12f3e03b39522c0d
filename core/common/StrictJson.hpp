#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

// Strict readers for outside input (daemon records, stored presets, history
// files): a value must have the field's exact JSON type, so a boolean is not a
// number and a string is not an integer. Errors are nlohmann's exception types
// with its wording, so callers handle one family of errors.
namespace kelvane {

// A number that is not written as a whole value within the target type's
// range is an error, never a silent truncation or undefined conversion.
template <class Int>
Int strictInteger(const nlohmann::json& j) {
    static_assert(std::is_integral_v<Int>);
    if (!j.is_number_integer()) throw nlohmann::json::type_error::create(302, "expected an integer", &j);
    if (j.is_number_unsigned()) {
        const auto v = j.get<unsigned long long>();
        if (v <= static_cast<unsigned long long>(std::numeric_limits<Int>::max())) return static_cast<Int>(v);
    } else {
        const auto v = j.get<long long>();
        if (v >= static_cast<long long>(std::numeric_limits<Int>::min()) &&
            (v < 0 || static_cast<unsigned long long>(v) <= static_cast<unsigned long long>(std::numeric_limits<Int>::max())))
            return static_cast<Int>(v);
    }
    throw nlohmann::json::out_of_range::create(406, "integer out of range", &j);
}

inline const nlohmann::json& strictObject(const nlohmann::json& j) {
    if (!j.is_object())
        throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    return j;
}

// A finite number; JSON text cannot carry NaN or infinity, but a document
// built in memory can.
inline double strictNumber(const nlohmann::json& j) {
    if (!j.is_number())
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + j.type_name(), &j);
    const double value = j.get<double>();
    if (!std::isfinite(value)) throw nlohmann::json::out_of_range::create(406, "number is not finite", &j);
    return value;
}

// The JSON value of a number for writing; NaN and infinity are refused, as
// nlohmann would write them as null and the document would not read back.
inline nlohmann::json finiteNumberJson(double value) {
    if (!std::isfinite(value))
        throw nlohmann::json::out_of_range::create(406, "cannot encode a number that is not finite",
                                                    static_cast<const nlohmann::json*>(nullptr));
    return value;
}

// An optional field of an object: a missing key and null are both absent.
inline const nlohmann::json* optionalValue(const nlohmann::json& j, const char* key) {
    const auto it = strictObject(j).find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

template <class Int>
std::optional<Int> optionalInteger(const nlohmann::json& j, const char* key) {
    const auto* value = optionalValue(j, key);
    if (value == nullptr) return std::nullopt;
    return strictInteger<Int>(*value);
}

inline std::optional<double> optionalNumber(const nlohmann::json& j, const char* key) {
    const auto* value = optionalValue(j, key);
    if (value == nullptr) return std::nullopt;
    return strictNumber(*value);
}

inline std::optional<bool> optionalBool(const nlohmann::json& j, const char* key) {
    const auto* value = optionalValue(j, key);
    if (value == nullptr) return std::nullopt;
    return value->get<bool>();
}

inline std::optional<std::string> optionalString(const nlohmann::json& j, const char* key) {
    const auto* value = optionalValue(j, key);
    if (value == nullptr) return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<std::vector<double>> optionalNumbers(const nlohmann::json& j, const char* key) {
    const auto* value = optionalValue(j, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + value->type_name(),
                                                 value);
    std::vector<double> numbers;
    numbers.reserve(value->size());
    for (const auto& element : *value) numbers.push_back(strictNumber(element));
    return numbers;
}

}  // namespace kelvane
