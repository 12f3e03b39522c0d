/*
 * Builds curve points with a clamped fraction and codes them to and from JSON through the strict
 * readers, refusing non-finite numbers both ways.
 */
#include "curves/CurvePoint.hpp"

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"

namespace kelvane {

CurvePoint::CurvePoint(Uuid id_, double temperature_, double speedPercent_)
    : id(id_), temperature(temperature_), speedPercent(speedPercent_ > 1 ? 1 : (speedPercent_ > 0 ? speedPercent_ : 0)) {}

void to_json(nlohmann::json& j, const CurvePoint& point) {
    j = nlohmann::json{{"id", point.id},
                       {"temperature", finiteNumberJson(point.temperature)},
                       {"speedPercent", finiteNumberJson(point.speedPercent)}};
}

void from_json(const nlohmann::json& j, CurvePoint& point) {
    strictObject(j);
    // Decoding into a local and assigning at the end leaves `point` untouched when any field
    // throws.
    CurvePoint decoded;
    decoded.id = j.at("id").get<Uuid>();
    decoded.temperature = strictNumber(j.at("temperature"));
    decoded.speedPercent = strictNumber(j.at("speedPercent"));
    point = decoded;
}

}  // namespace kelvane
