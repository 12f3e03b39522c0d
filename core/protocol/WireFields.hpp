/*
 * Each reader looks the key up through presentValue and returns nullopt when it is missing or
 * null. Otherwise it converts the value and throws rather than coercing it, so a wrong type never
 * turns into a default.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"

// Readers for the optional fields of the protocol records: a missing key and
// null are both "absent"; any other value must have the field's exact type.
// Throw nlohmann::json::exception. j.at() also rejects a non-object.
namespace kelvane::wire {

// The type is checked before find, because find on a non-object finds nothing, and a string sent
// where an object belongs would otherwise read as every field absent. The pointer points into `j`
// and is valid only while `j` is.
inline const nlohmann::json* presentValue(const nlohmann::json& j, const char* key) {
    if (!j.is_object()) throw nlohmann::json::type_error::create(304, "expected an object", &j);
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

// Integer and float JSON numbers both pass: 1200 gives 1200.0. A string such as "1200" gets
// type_error 302.
inline double number(const nlohmann::json& value) {
    if (!value.is_number()) throw nlohmann::json::type_error::create(302, "expected a number", &value);
    return value.get<double>();
}

inline std::optional<std::int64_t> optionalInteger(const nlohmann::json& j, const char* key) {
    const auto* value = presentValue(j, key);
    if (value == nullptr) return std::nullopt;
    return strictInteger<std::int64_t>(*value);
}

inline std::optional<double> optionalNumber(const nlohmann::json& j, const char* key) {
    const auto* value = presentValue(j, key);
    if (value == nullptr) return std::nullopt;
    return number(*value);
}

inline std::optional<bool> optionalBool(const nlohmann::json& j, const char* key) {
    const auto* value = presentValue(j, key);
    if (value == nullptr) return std::nullopt;
    // get<bool> throws for any non-boolean, so 0 or "false" is an error, never false.
    return value->get<bool>();
}

inline std::optional<std::string> optionalString(const nlohmann::json& j, const char* key) {
    const auto* value = presentValue(j, key);
    if (value == nullptr) return std::nullopt;
    return value->get<std::string>();
}

// An empty array gives an empty vector, which is present, unlike a missing key. Each element goes
// through number, so [1, null] throws at the second element.
inline std::optional<std::vector<double>> optionalNumbers(const nlohmann::json& j, const char* key) {
    const auto* value = presentValue(j, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_array()) throw nlohmann::json::type_error::create(302, "expected an array", value);
    std::vector<double> numbers;
    numbers.reserve(value->size());
    for (const auto& element : *value) numbers.push_back(number(element));
    return numbers;
}

}  // namespace kelvane::wire
