/*
 * Maps SensorCategory to lower-case strings and back, and writes and reads TemperatureReading as a
 * five-key JSON object through nlohmann's to_json and from_json hooks.
 */
#include "sensors/TemperatureReading.hpp"

#include "common/StrictJson.hpp"

namespace kelvane {

std::string_view rawValue(SensorCategory category) {
    switch (category) {
        case SensorCategory::cpu: return "cpu";
        case SensorCategory::gpu: return "gpu";
        case SensorCategory::soc: return "soc";
        case SensorCategory::memory: return "memory";
        case SensorCategory::storage: return "storage";
        case SensorCategory::battery: return "battery";
        case SensorCategory::power: return "power";
        case SensorCategory::wireless: return "wireless";
        case SensorCategory::enclosure: return "enclosure";
    }
    // Reached only by a value outside the enumerators, which then writes as "cpu".
    return "cpu";
}

// An exact, case-sensitive match over all nine categories; any other text gives no value.
std::optional<SensorCategory> sensorCategoryFromRaw(std::string_view raw) {
    for (SensorCategory category : kAllSensorCategories) {
        if (rawValue(category) == raw) return category;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const SensorCategory& category) { j = std::string(rawValue(category)); }

void from_json(const nlohmann::json& j, SensorCategory& category) {
    const auto decoded = sensorCategoryFromRaw(j.get<std::string>());
    // The error is thrown as an nlohmann exception so that decodeRecord turns it into a
    // ProtocolDecodingError.
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown sensor category", &j);
    category = *decoded;
}

void to_json(nlohmann::json& j, const TemperatureReading& reading) {
    j = nlohmann::json{{"id", reading.id},
                       {"name", reading.name},
                       {"category", reading.category},
                       {"celsius", reading.celsius},
                       {"sampleCount", reading.sampleCount}};
}

// Fields are filled into a local and moved in only after every key has decoded, so a throw leaves
// `reading` unchanged.
void from_json(const nlohmann::json& j, TemperatureReading& reading) {
    TemperatureReading decoded;
    decoded.id = j.at("id").get<std::string>();
    decoded.name = j.at("name").get<std::string>();
    decoded.category = j.at("category").get<SensorCategory>();
    decoded.celsius = j.at("celsius").get<double>();
    decoded.sampleCount = strictInteger<int>(j.at("sampleCount"));
    reading = std::move(decoded);
}

}  // namespace kelvane
