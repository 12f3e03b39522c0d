#pragma once

#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace kelvane {

// Decoding outside input: a number that is not a whole value within the
// target type's range is an error (nlohmann's exception types), never a
// silent truncation or undefined conversion.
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

}  // namespace kelvane
