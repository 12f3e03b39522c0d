#pragma once

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

// Strict field readers for the curve and preset coding. Stored presets are
// outside input: a boolean is not a number, and a value JSON text cannot hold
// (NaN, infinity) is refused both ways, so a document we write always reads back.
namespace kelvane::json_fields {

inline const nlohmann::json& object(const nlohmann::json& j) {
    if (!j.is_object())
        throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    return j;
}

inline double finiteNumber(const nlohmann::json& j) {
    if (!j.is_number())
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + j.type_name(), &j);
    const double value = j.get<double>();
    if (!std::isfinite(value)) throw nlohmann::json::out_of_range::create(406, "number is not finite", &j);
    return value;
}

inline nlohmann::json encodeFinite(double value) {
    if (!std::isfinite(value))
        throw nlohmann::json::out_of_range::create(406, "cannot encode a number that is not finite",
                                                    static_cast<const nlohmann::json*>(nullptr));
    return value;
}

}  // namespace kelvane::json_fields
