#pragma once

#include <nlohmann/json_fwd.hpp>

#include "curves/Uuid.hpp"

namespace kelvane {

// One point of a fan curve. `speedPercent` is a fraction of the fan's safe
// range (0 = safe minimum, 1 = safe maximum), not a percentage.
struct CurvePoint {
    Uuid id;
    double temperature = 0;
    double speedPercent = 0;

    // For containers and decoding only: a nil id at 0 °C, fraction 0.
    CurvePoint() = default;
    // Clamps the fraction into 0...1 (NaN becomes 0); the temperature is kept.
    CurvePoint(Uuid id, double temperature, double speedPercent);

    bool operator==(const CurvePoint&) const = default;
};

// Throws nlohmann::json::exception for a temperature or fraction that is not finite.
void to_json(nlohmann::json& j, const CurvePoint& point);
// "id", "temperature" and "speedPercent" required, other keys ignored; values
// are stored as read, without clamping. Throws nlohmann::json::exception.
void from_json(const nlohmann::json& j, CurvePoint& point);

}  // namespace kelvane
